// The area and membership endpoints on the real server: life cycles, the
// one membership per area and item, suggestions applied and rejected, and
// the activity times.
#include <gtest/gtest.h>

#include <thread>

#include "content_fixture.h"

namespace corvexa::server::testing {
namespace {

// All three bodies name both flags, since a POST changes only what its body names; this one also
// carries data, which stays on the membership.
const char* kApplyBody = R"({"data":{"appliedFrom":"vantrel"},"rejected":false,"applied":true})";
const char* kAcceptBody = R"({"applied":true,"rejected":false})";
const char* kDeclineBody = R"({"rejected":true,"applied":false})";

class AreaApiTest : public ContentFixture {
 protected:
  std::string membershipPath(const std::string& area, const std::string& node) {
    return "areas/" + area + "/nodes/" + node;
  }
};

TEST_F(AreaApiTest, AnAreaIsCreatedReadChangedAndDeleted) {
  TestMind m = ownMind("ann@example.com");
  auto created =
      make(m, "areas", R"({"name":"Travel","description":"","color":"accent","icon":null})");
  std::string id = json::getString(created, "id");
  // Areas the user makes are in use at once.
  EXPECT_TRUE(json::getBool(created, "applied"));
  EXPECT_FALSE(json::getBool(created, "suggestion"));
  EXPECT_FALSE(json::getBool(created, "rejected"));
  EXPECT_TRUE(created["nodeMappings"].IsArray() && created["nodeMappings"].Empty());
  EXPECT_TRUE(created["icon"].IsNull());

  // Moves the test clock, so the later updatedAt can be greater than the first; without it both
  // could carry the same time.
  advance(1);
  auto changed =
      dataOf(as(m, "PATCH", "areas/" + id, R"({"id":"x","icon":"Airplane","name":"Trips"})"));
  EXPECT_EQ(json::getString(changed, "id"), id);
  EXPECT_EQ(json::getString(changed, "name"), "Trips");
  // A change is answered with an iconRef object naming the icon; the plain read below gives the
  // name under icon and has no iconRef.
  EXPECT_EQ(json::getString(changed["iconRef"], "name"), "Airplane");
  EXPECT_GT(json::getString(changed, "updatedAt"), json::getString(created, "updatedAt"));

  auto read = dataOf(as(m, "GET", "areas/" + id));
  EXPECT_EQ(json::getString(read, "icon"), "Airplane");
  EXPECT_FALSE(read.HasMember("iconRef"));
  auto list = dataOf(as(m, "GET", "areas"));
  ASSERT_EQ(list.Size(), 1u);
  EXPECT_EQ(json::getString(list[0], "id"), id);

  EXPECT_EQ(as(m, "DELETE", "areas/" + id).status, 200);
  EXPECT_EQ(as(m, "GET", "areas/" + id).status, 404);
  // Deleting an area twice gives 404, unlike deleting a membership twice, which gives 200.
  EXPECT_EQ(as(m, "DELETE", "areas/" + id).status, 404);
}

TEST_F(AreaApiTest, AreaBodiesBreakingARuleAreRefused) {
  TestMind m = ownMind("ann@example.com");
  std::string id = makeArea(m, "Kept");
  std::string before = as(m, "GET", "areas/" + id).body;
  // Each is one over its limit, 50 for the name and 255 for the description, so an off-by-one in
  // the check is caught.
  const std::string name51(51, 'n');
  const std::string description256(256, 'd');
  struct Case {
    const char* what;
    std::string body;
  };
  const Case cases[] = {
      {"empty name", R"({"name":""})"},
      {"name over 50 characters", R"({"name":")" + name51 + R"("})"},
      {"description over 255 characters", R"({"description":")" + description256 + R"("})"},
      {"unknown colour", R"({"color":"sky"})"},
      {"unknown icon", R"({"icon":"Nope"})"},
      {"description of the wrong type", R"({"description":null})"},
  };
  // PATCH is the call that isolates each rule: the colour, icon and description bodies have no
  // name, and a POST without a name is refused for that alone, as the teal body shows.
  for (const auto& c : cases) {
    EXPECT_EQ(as(m, "PATCH", "areas/" + id, c.body).status, 400) << c.what;
    EXPECT_EQ(as(m, "POST", "areas", c.body).status, 400) << c.what;
  }
  EXPECT_EQ(as(m, "POST", "areas", R"({"color":"teal"})").status, 400) << "no name";
  // Compares the whole body, so a refused change that stored some of its fields, or only a new
  // updatedAt, would show.
  EXPECT_EQ(as(m, "GET", "areas/" + id).body, before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM areas WHERE mind_id = ?1", m.id), 1);
  // The limits are characters: 50 of them in two bytes each are accepted.
  std::string fifty;
  // The character takes two bytes in UTF-8, so the name is 100 bytes long; a limit counted in
  // bytes would refuse it.
  for (int i = 0; i < 50; ++i) fifty += "\xC3\xA9";
  EXPECT_EQ(as(m, "PATCH", "areas/" + id, R"({"name":")" + fifty + R"("})").status, 200);
}

TEST_F(AreaApiTest, OneMembershipPerAreaAndItemIsCreatedThenChanged) {
  TestMind m = ownMind("ann@example.com");
  std::string area = makeArea(m, "Area");
  std::string node = makeNode(m, "Item");

  // No body: the membership is made and applied.
  auto first = as(m, "POST", membershipPath(area, node));
  ASSERT_EQ(first.status, 200) << first.body;
  auto made = dataOf(first);
  // Kept to check that every later POST changes this membership instead of making another.
  std::string id = json::getString(made, "id");
  EXPECT_EQ(json::getString(made, "areaId"), area);
  EXPECT_EQ(json::getString(made, "nodeId"), node);
  EXPECT_TRUE(json::getBool(made, "applied"));
  EXPECT_FALSE(json::getBool(made, "rejected"));
  EXPECT_FALSE(json::getBool(made, "suggestion"));

  struct Step {
    const char* body;
    bool applied;
    bool rejected;
  };
  // The steps run on one membership, each from the flags the one before left, so their order
  // matters. After the accept and the empty body it is applied and not rejected; {"rejected":true}
  // then leaves applied alone, which gives true and true; the apply body names both and sets
  // rejected back.
  const Step steps[] = {
      {kDeclineBody, false, true},
      {kAcceptBody, true, false},
      {"", true, false},
      {R"({"rejected":true})", true, true},  // only what the body names changes
      {kApplyBody, true, false},
  };
  for (const auto& s : steps) {
    auto r = as(m, "POST", membershipPath(area, node), s.body);
    ASSERT_EQ(r.status, 200) << s.body << " " << r.body;
    auto mapping = dataOf(r);
    EXPECT_EQ(json::getString(mapping, "id"), id) << s.body;
    EXPECT_EQ(json::getBool(mapping, "applied"), s.applied) << s.body;
    EXPECT_EQ(json::getBool(mapping, "rejected"), s.rejected) << s.body;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM area_memberships WHERE mind_id = ?1", m.id), 1);

  // The body cannot move a membership or make it a suggestion.
  auto moved = dataOf(as(m, "POST", membershipPath(area, node),
                         R"({"areaId":"other","nodeId":"other","suggestion":true,"id":"x"})"));
  EXPECT_EQ(json::getString(moved, "areaId"), area);
  EXPECT_EQ(json::getString(moved, "id"), id);
  EXPECT_FALSE(json::getBool(moved, "suggestion"));
  // The data came with the last step's body and survives a body that names none.
  EXPECT_EQ(json::stringify(moved["data"]), R"({"appliedFrom":"vantrel"})");

  // Both sides show it; an item's change answers with its memberships.
  auto item = dataOf(as(m, "PATCH", "node/" + node, R"({"name":"Renamed"})"));
  ASSERT_EQ(item["areaMappings"].Size(), 1u);
  EXPECT_EQ(json::getString(item["areaMappings"][0], "id"), id);
  auto withMembers = dataOf(as(m, "GET", "areas/" + area));
  ASSERT_EQ(withMembers["nodeMappings"].Size(), 1u);
  EXPECT_EQ(json::getString(withMembers["nodeMappings"][0], "nodeId"), node);

  // Bad bodies change nothing.
  for (const char* body : {R"({"applied":"yes"})", R"({"data":"x"})", R"([true])", R"({)"}) {
    // In turn a flag of the wrong type, data that is no object, a body that is no object, and JSON
    // cut off.
    EXPECT_EQ(as(m, "POST", membershipPath(area, node), body).status, 400) << body;
  }
  EXPECT_TRUE(json::getBool(dataOf(as(m, "GET", "areas/" + area))["nodeMappings"][0], "applied"));

  // Removed, then removing again is answered with the pair.
  auto removed = dataOf(as(m, "DELETE", membershipPath(area, node)));
  // The first removal answers with the membership itself, the second with only the two ids, so a
  // client that repeats the request gets 200 both times.
  EXPECT_EQ(json::getString(removed, "id"), id);
  auto again = as(m, "DELETE", membershipPath(area, node));
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(json::stringify(dataOf(again)),
            R"({"areaId":")" + area + R"(","nodeId":")" + node + R"("})");
  EXPECT_TRUE(dataOf(as(m, "GET", "node/" + node))["areaMappings"].Empty());
}

TEST_F(AreaApiTest, ANewMembershipTakesWhatTheBodySays) {
  TestMind m = ownMind("ann@example.com");
  std::string area = makeArea(m, "Area");
  std::string node = makeNode(m, "Item");
  auto declined = dataOf(as(m, "POST", membershipPath(area, node), kDeclineBody));
  // The first POST for a pair need not apply it: a decline is stored as a membership of its own.
  EXPECT_FALSE(json::getBool(declined, "applied"));
  EXPECT_TRUE(json::getBool(declined, "rejected"));

  // A pending suggestion accepted keeps the mark that it was one.
  std::string suggested = insertNode(m, "Suggested", kInForce);
  // Made through the fixture, because a membership made by POST is no suggestion.
  insertMembership(m, area, suggested, kPending);
  auto accepted = dataOf(as(m, "POST", membershipPath(area, suggested), kAcceptBody));
  EXPECT_TRUE(json::getBool(accepted, "applied"));
  EXPECT_TRUE(json::getBool(accepted, "suggestion"));
}

TEST_F(AreaApiTest, ConcurrentUpsertsOfOnePairMakeOneMembership) {
  TestMind m = ownMind("ann@example.com");
  std::string area = makeArea(m, "Area");
  std::string node = makeNode(m, "Item");
  // Sized before the threads start, so each writes only its own element and needs no lock.
  std::vector<long> statuses(8);
  std::vector<std::string> ids(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // i is copied because the loop changes it; the rest is captured by reference and lives until
    // the joins below.
    threads.emplace_back([&, i] {
      // Each thread has a connection of its own, so the eight requests can overlap on the server.
      HttpClient client(server_->port());
      auto r = client.request("POST", "/core/" + membershipPath(area, node), kApplyBody,
                              {"Authorization: Bearer " + m.owner.idToken,
                               "X-Zelph-KB-Token: " + m.token, "Content-Type: application/json"});
      statuses[i] = r.status;
      ids[i] = json::getString(dataOf(r), "id");
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(statuses[i], 200);
    // The threads that lose the race must get the winner's membership, not an error or an id that
    // was never kept.
    EXPECT_EQ(ids[i], ids[0]);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM area_memberships WHERE mind_id = ?1", m.id), 1);
}

TEST_F(AreaApiTest, SuggestedAreasAreAppliedWithTheirItemsOrRejected) {
  TestMind m = ownMind("ann@example.com");
  std::string area = insertArea(m, "Suggested", kPending);
  std::string pending = insertNode(m, "Pending member", kPending);
  std::string member = insertNode(m, "Member", kInForce);
  insertMembership(m, area, pending, kPending);
  insertMembership(m, area, member, kInForce);

  auto applied = as(m, "PATCH", "areas/" + area + "/apply", "{}");
  ASSERT_EQ(applied.status, 200) << applied.body;
  auto data = dataOf(applied);
  EXPECT_TRUE(json::getBool(data["area"], "applied"));
  EXPECT_FALSE(json::getBool(data["area"], "rejected"));
  EXPECT_TRUE(json::getBool(data["area"], "suggestion"));
  // Only the item with the pending membership is listed; the one in force is left out.
  ASSERT_EQ(data["suggestedNodes"].Size(), 1u);
  EXPECT_EQ(json::getString(data["suggestedNodes"][0], "id"), pending);
  EXPECT_EQ(as(m, "PATCH", "areas/" + area + "/apply?createSuggestions=true", "{}").status, 200);

  // This GET changes the area, so its answer must not be stored: a cached one would keep a later
  // reject from reaching the server.
  auto rejected = as(m, "GET", "areas/" + area + "/reject");
  ASSERT_EQ(rejected.status, 200) << rejected.body;
  EXPECT_EQ(rejected.header("cache-control"), "no-store");
  auto area2 = dataOf(rejected);
  EXPECT_TRUE(json::getBool(area2, "rejected"));
  EXPECT_FALSE(json::getBool(area2, "applied"));
}

// The cascade of the schema reaches every later read: memberships and
// relations of a deleted item, memberships of a deleted area.
TEST_F(AreaApiTest, DeletesTakeMembershipsAndRelationsWithThem) {
  TestMind m = ownMind("ann@example.com");
  std::string area = makeArea(m, "Area");
  std::string gone = makeNode(m, "Gone");
  std::string kept = makeNode(m, "Kept");
  ASSERT_EQ(as(m, "POST", membershipPath(area, gone)).status, 200);
  ASSERT_EQ(as(m, "POST", membershipPath(area, kept)).status, 200);
  // One relation leaves the item to be deleted and one arrives at it, because a cascade on only
  // the source or only the target would leave the other behind.
  std::string out = json::getString(
      make(m, "relation", R"({"sourceNodeId":")" + gone + R"(","targetNodeId":")" + kept + R"("})"),
      "id");
  std::string in = json::getString(
      make(m, "relation", R"({"sourceNodeId":")" + kept + R"(","targetNodeId":")" + gone + R"("})"),
      "id");

  ASSERT_EQ(as(m, "DELETE", "node/" + gone).status, 200);
  EXPECT_EQ(as(m, "GET", "relation/" + out).status, 404);
  EXPECT_EQ(as(m, "GET", "relation/" + in).status, 404);
  auto left = dataOf(as(m, "GET", "node/" + kept));
  EXPECT_TRUE(left["incomingLinks"].Empty() && left["outgoingLinks"].Empty());
  EXPECT_TRUE(dataOf(as(m, "GET", "node/" + kept + "/connections")).Empty());
  auto members = dataOf(as(m, "GET", "areas/" + area))["nodeMappings"].GetArray();
  ASSERT_EQ(members.Size(), 1u);
  EXPECT_EQ(json::getString(members[0], "nodeId"), kept);
  EXPECT_EQ(as(m, "POST", membershipPath(area, gone)).status, 404);

  ASSERT_EQ(as(m, "DELETE", "areas/" + area).status, 200);
  EXPECT_TRUE(dataOf(as(m, "GET", "node/" + kept))["areaMappings"].Empty());
  // Counts the rows themselves, since a read could hide leftovers that the tables still hold.
  EXPECT_EQ(count("SELECT COUNT(*) FROM area_memberships WHERE mind_id = ?1", m.id), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM relations WHERE mind_id = ?1", m.id), 0);
}

// A client merges a single read over what the mind's read gave it; the
// memberships must come in the same order from both, or every area opened
// looks changed to it.
TEST_F(AreaApiTest, SingleReadsListMembershipsAsTheMindsReadDoes) {
  TestMind m = ownMind("ann@example.com");
  std::string area = makeArea(m, "Area");
  std::vector<std::string> nodes;
  for (const char* name : {"Zeta", "Alpha", "Mu", "Beta"}) nodes.push_back(makeNode(m, name));
  // Joined in an order unlike the ids' order.
  for (size_t i : {2u, 0u, 3u, 1u}) {
    // Gives every membership its own time, so the order of joining is well defined: Mu, Zeta,
    // Beta, Alpha.
    advance(1);
    ASSERT_EQ(as(m, "POST", membershipPath(area, nodes[i])).status, 200);
  }
  auto compact = dataOf(as(m, "GET", "knowledge-base/" + m.id + "/compact"));
  // Points into compact, which must therefore stay alive and unchanged until the comparison.
  const json::Value* inMind = nullptr;
  for (const auto& a : compact["areas"].GetArray()) {
    if (json::getString(a, "id") == area) inMind = &a;
  }
  ASSERT_NE(inMind, nullptr);
  auto single = dataOf(as(m, "GET", "areas/" + area));
  ASSERT_EQ(single["nodeMappings"].Size(), 4u);
  // Compared as text, so the order of the entries counts as well as their content.
  EXPECT_EQ(json::stringify(single["nodeMappings"]), json::stringify((*inMind)["nodeMappings"]));
  // nodes[2], Mu, joined first and is listed first; this pins the order itself, which two equal
  // but wrongly ordered lists would pass.
  EXPECT_EQ(json::getString(single["nodeMappings"][0], "nodeId"), nodes[2]);
  // The same check from the item's side, for every item in the mind.
  for (const auto& n : compact["nodes"].GetArray()) {
    auto one = dataOf(as(m, "GET", "node/" + json::getString(n, "id")));
    EXPECT_EQ(json::stringify(one["areaMappings"]), json::stringify(n["areaMappings"]));
  }
}

TEST_F(AreaApiTest, ActivityIsTheLatestChangeOfTheAreaItsMembershipsAndItems) {
  TestMind m = ownMind("ann@example.com");
  std::string area = makeArea(m, "Area");
  std::string quiet = makeArea(m, "Quiet");
  std::string member = makeNode(m, "Member");
  std::string suggested = makeNode(m, "Suggested");
  // Reads the list anew on each call, so every use sees the state after the latest change; an area
  // the list lacks gives "missing" instead of a time.
  auto activityOf = [&](const std::string& id) {
    auto list = dataOf(as(m, "GET", "areas/activity"));
    for (const auto& entry : list.GetArray()) {
      if (json::getString(entry, "id") == id) return json::getString(entry, "lastActivity");
    }
    return std::string("missing");
  };
  // With no members, an area's activity is its own updatedAt.
  std::string created = json::getString(dataOf(as(m, "GET", "areas/" + quiet)), "updatedAt");
  EXPECT_EQ(activityOf(quiet), created);

  advance(10);
  ASSERT_EQ(as(m, "POST", membershipPath(area, member)).status, 200);
  std::string mapped = activityOf(area);
  // The activity is later than the area's own updatedAt, so it has to come from elsewhere, here
  // the new membership.
  EXPECT_GT(mapped, json::getString(dataOf(as(m, "GET", "areas/" + area)), "updatedAt"));

  advance(10);
  auto edited = dataOf(as(m, "PATCH", "node/" + member, R"({"name":"Edited"})"));
  // Ten seconds on, the item's change is the latest of the three and is given exactly.
  EXPECT_EQ(activityOf(area), json::getString(edited, "updatedAt"));

  // An item only suggested for the area is not its activity.
  insertMembership(m, area, suggested, kPending);
  // Taken after the pending membership is made, so the item's change is the only thing that could
  // move the activity below.
  std::string before = activityOf(area);
  advance(10);
  as(m, "PATCH", "node/" + suggested, R"({"name":"Edited"})");
  EXPECT_EQ(activityOf(area), before);
  EXPECT_EQ(activityOf(quiet), created);
}

}  // namespace
}  // namespace corvexa::server::testing
