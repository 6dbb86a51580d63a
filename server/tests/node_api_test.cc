// The item endpoints on the real server: life cycle, suggestions, the
// writable list and its rules, and the timestamps every change moves.
#include <gtest/gtest.h>

#include "content_fixture.h"
#include "corvexa/model/time/timestamp.h"
#include "corvexa/server/content/content_store.h"

namespace corvexa::server::testing {
namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class NodeApiTest : public ContentFixture {};

TEST_F(NodeApiTest, AnItemIsCreatedReadChangedAndDeleted) {
  TestMind m = ownMind("ann@example.com");
  auto created =
      make(m, "node",
           R"({"name":"Reading list","description":"books","icon":"NoteDefault",)"
           R"("color":"teal","contents":[{"type":"paragraph","children":[{"text":"x"}]}]})");
  std::string id = json::getString(created, "id");
  // The paths below are built from this id, so the test cannot usefully go on without one.
  ASSERT_FALSE(id.empty());
  // No type given: a note, in no area, made by the caller, not a suggestion.
  EXPECT_EQ(json::getString(created, "type"), "Note");
  // The && keeps Empty() from being called on a value that is not an array.
  EXPECT_TRUE(created["areaMappings"].IsArray() && created["areaMappings"].Empty());
  EXPECT_EQ(json::getString(created, "createdByUser"), m.owner.userId);
  EXPECT_FALSE(json::getBool(created, "suggestion"));
  EXPECT_EQ(json::getString(created, "createdAt"), json::getString(created, "updatedAt"));

  auto read = as(m, "GET", "node/" + id);
  ASSERT_EQ(read.status, 200) << read.body;
  auto whole = dataOf(read);
  // Compares serialized text, so the members must also come back in the order in which they were
  // sent.
  EXPECT_EQ(json::stringify(whole["contents"]),
            R"([{"type":"paragraph","children":[{"text":"x"}]}])");
  EXPECT_TRUE(whole["incomingLinks"].IsArray() && whole["outgoingLinks"].IsArray());
  EXPECT_EQ(json::getString(whole, "color"), "teal");

  // A change names its item by the path; the body's id is not read.
  advance(1);
  auto changed = as(m, "PATCH", "node/" + id,
                    R"({"id":"elsewhere","name":"Reading","icon":"Acorn","thumbnail":null})");
  ASSERT_EQ(changed.status, 200) << changed.body;
  auto after = dataOf(changed);
  EXPECT_EQ(json::getString(after, "id"), id);
  EXPECT_EQ(json::getString(after, "name"), "Reading");
  // Not named in the change, so it keeps the value given at creation.
  EXPECT_EQ(json::getString(after, "description"), "books");
  EXPECT_TRUE(after["thumbnail"].IsNull());
  EXPECT_TRUE(after.HasMember("areaMappings"));
  EXPECT_EQ(json::getString(after["iconRef"], "name"), "Acorn");
  // Timestamps in this fixed-width UTC form sort as text in the same order as in time, so
  // comparing strings is enough.
  EXPECT_GT(json::getString(after, "updatedAt"), json::getString(created, "updatedAt"));
  EXPECT_EQ(json::getString(after, "createdAt"), json::getString(created, "createdAt"));
  // Compares the serialized value with a quoted id, so the field must be a plain JSON string and
  // not an object describing the user.
  EXPECT_EQ(json::stringify(after["updatedByUser"]), json::quote(m.owner.userId));

  // Removing the icon gives no definition.
  auto noIcon = dataOf(as(m, "PATCH", "node/" + id, R"({"icon":null})"));
  EXPECT_TRUE(noIcon["icon"].IsNull());
  EXPECT_FALSE(noIcon.HasMember("iconRef"));

  auto deleted = as(m, "DELETE", "node/" + id);
  ASSERT_EQ(deleted.status, 200) << deleted.body;
  EXPECT_EQ(json::stringify(dataOf(deleted)), R"({"deletedRecord":{"id":")" + id + R"("}})");
  for (const char* method : {"GET", "PATCH", "DELETE"}) {
    // PATCH gets an empty object because a malformed body is answered 400; this way the status
    // speaks of the missing item.
    EXPECT_EQ(as(m, method, "node/" + id, std::string(method) == "PATCH" ? "{}" : "").status, 404)
        << method;
  }
}

// The two decisions replace each other: rejecting an applied item clears applied and sets
// rejected. The item remains marked as a suggestion throughout.
TEST_F(NodeApiTest, SuggestedItemsAreAppliedAndRejected) {
  TestMind m = ownMind("ann@example.com");
  std::string id = insertNode(m, "Suggested", kPending);
  auto applied = dataOf(as(m, "PATCH", "node/" + id + "/apply", "{}"));
  EXPECT_TRUE(json::getBool(applied, "applied"));
  EXPECT_FALSE(json::getBool(applied, "rejected"));
  EXPECT_TRUE(json::getBool(applied, "suggestion"));
  auto rejected = dataOf(as(m, "PATCH", "node/" + id + "/reject", "{}"));
  EXPECT_FALSE(json::getBool(rejected, "applied"));
  EXPECT_TRUE(json::getBool(rejected, "rejected"));
  // The clock is not advanced between the two calls, so the second time must be later even if both
  // fall in the same millisecond. The NextUpdatedAt test below pins that rule.
  EXPECT_GT(json::getString(rejected, "updatedAt"), json::getString(applied, "updatedAt"));
  EXPECT_EQ(as(m, "PATCH", "node/missing/apply", "{}").status, 404);
}

// Every refused body is answered 400 and leaves the item as it was.
TEST_F(NodeApiTest, BodiesBreakingARuleAreRefusedAndChangeNothing) {
  TestMind m = ownMind("ann@example.com");
  std::string id = makeNode(m, "Kept");
  // The whole response is kept as text, so the comparison after the loop notices a change in any
  // returned field, updatedAt included.
  std::string before = as(m, "GET", "node/" + id).body;
  // One character over the limit, so only the length can be the reason for the refusal.
  const std::string tooLong(kNodeNameMaxLength + 1, 'a');
  struct Case {
    const char* what;
    std::string body;
  };
  // Most bodies break a single rule. The one with a good name beside a bad colour shows that a
  // body is taken whole or not at all: the name must not be stored either.
  const Case cases[] = {
      {"unknown colour", R"({"color":"pink"})"},
      {"colour of the wrong type", R"({"color":3})"},
      {"unknown icon", R"({"icon":"NotAnIcon"})"},
      {"name of the wrong type", R"({"name":5})"},
      {"name set to null", R"({"name":null})"},
      {"over-long name", R"({"name":")" + tooLong + R"("})"},
      {"body that is not a list", R"({"contents":"text"})"},
      {"body that is an object", R"({"contents":{"type":"p"}})"},
      {"body holding a number", R"({"contents":[1]})"},
      {"body with a text that is not a string", R"({"contents":[{"text":5}]})"},
      {"body with children that are not a list", R"({"contents":[{"type":"p","children":"x"}]})"},
      {"body nested past the depth bound", R"({"contents":[)" +
                                               [] {
                                                 std::string deep;
                                                 // Each of the 200 levels opens an object and a list,
                                                 // and the loop after the text closes them in reverse
                                                 // with "]}". The result is valid JSON, so the depth
                                                 // is the only thing wrong with it.
                                                 for (int i = 0; i < 200; ++i)
                                                   deep += R"({"type":"quote","children":[)";
                                                 deep += R"({"text":"x"})";
                                                 for (int i = 0; i < 200; ++i) deep += "]}";
                                                 return deep;
                                               }() +
                                               "]}"},
      {"picture of the wrong type", R"({"thumbnail":3})"},
      {"a good field beside a bad one", R"({"name":"Changed","color":"pink"})"},
      {"a list instead of an object", R"(["name"])"},
      {"malformed JSON", R"({"name":)"},
  };
  for (const auto& c : cases) {
    auto r = as(m, "PATCH", "node/" + id, c.body);
    EXPECT_EQ(r.status, 400) << c.what << ": " << r.body;
    EXPECT_NE(r.body.find("\"err\":true"), std::string::npos) << c.what;
  }
  EXPECT_EQ(as(m, "GET", "node/" + id).body, before);

  // A create is held to the same rules, and to the node types.
  for (const auto& body : {std::string(R"({"type":"Folder"})"), std::string(R"({"type":null})"),
                           std::string(R"({"color":"pink"})")}) {
    EXPECT_EQ(as(m, "POST", "node", body).status, 400) << body;
  }
  // The one row is the item made at the start, so none of the refused creates left anything
  // behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM nodes WHERE mind_id = ?1", m.id), 1);
}

TEST_F(NodeApiTest, FieldsOutsideTheWritableListAreIgnored) {
  TestMind m = ownMind("ann@example.com");
  // A second mind whose id is sent in the body below, to show that the body cannot choose where an
  // item is stored.
  TestMind other = ownMind("bob@example.com");
  auto created = make(m, "node",
                      R"({"name":"Mine","createdByUser":"someone","suggestion":true,)"
                      R"("applied":true,"rejected":true,"mindId":")" +
                          other.id +
                          R"(","updatedAt":"1999-01-01T00:00:00.000Z","deleted":true,"unknown":1,)"
                          R"("areaMappings":[{"areaId":"a","nodeId":"b"}]})");
  std::string id = json::getString(created, "id");
  EXPECT_EQ(json::getString(created, "createdByUser"), m.owner.userId);
  EXPECT_FALSE(json::getBool(created, "suggestion"));
  EXPECT_FALSE(json::getBool(created, "rejected"));
  EXPECT_FALSE(json::getBool(created, "deleted"));
  EXPECT_FALSE(created.HasMember("unknown"));
  EXPECT_TRUE(created["areaMappings"].Empty());
  EXPECT_NE(json::getString(created, "updatedAt"), "1999-01-01T00:00:00.000Z");
  // Asks the database directly, since the response alone would not show a row written to the other
  // mind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM nodes WHERE mind_id = ?1", other.id), 0);

  // An item keeps its type once made; a change of it is not read.
  auto changed = dataOf(as(m, "PATCH", "node/" + id, R"({"type":"Resource","suggestion":true})"));
  EXPECT_EQ(json::getString(changed, "type"), "Note");
  EXPECT_FALSE(json::getBool(changed, "suggestion"));

  // Lengths are counted in characters, not bytes; an empty name is kept.
  std::string longest;
  // This letter takes two bytes in UTF-8, so the name has the maximum number of characters and
  // twice as many bytes. A limit counted in bytes would refuse it.
  for (size_t i = 0; i < kNodeNameMaxLength; ++i) longest += "\xC3\xA9";  // é
  EXPECT_EQ(as(m, "PATCH", "node/" + id, R"({"name":")" + longest + R"("})").status, 200);
  EXPECT_EQ(json::getString(make(m, "node", R"({"name":""})"), "name"), "");
  EXPECT_EQ(json::getString(make(m, "node", R"({"type":"Resource"})"), "type"), "Resource");
}

// Icons come back in the order in which their names first appear. The repeated name is answered
// once and the unknown one is left out without an error, so four names give two icons.
TEST_F(NodeApiTest, IconsAreGivenByNameOnce) {
  TestMind m = ownMind("ann@example.com");
  auto r =
      as(m, "POST", "icons/by-names", R"({"names":["Acorn","NoSuchIcon","Acorn","NoteDefault"]})");
  ASSERT_EQ(r.status, 200) << r.body;
  auto icons = dataOf(r);
  // Stops the test on a wrong count, because the lines below index both entries.
  ASSERT_EQ(icons.Size(), 2u);
  EXPECT_EQ(json::getString(icons[0], "name"), "Acorn");
  EXPECT_EQ(json::getString(icons[1], "name"), "NoteDefault");
  EXPECT_TRUE(icons[0]["paths"].IsArray() && !icons[0]["paths"].Empty());
  // A string, a list holding a number and a missing list are all refused, unlike a well-formed
  // list that merely contains an unknown name.
  for (const char* body : {R"({"names":"Acorn"})", R"({"names":[1]})", R"({})"}) {
    EXPECT_EQ(as(m, "POST", "icons/by-names", body).status, 400) << body;
  }
}

// Tried as the owner and as an editor. Both get 403, and the item must read exactly as before.
TEST_F(NodeApiTest, NoRoleMayToggleHomepageVisibility) {
  TestMind m = ownMind("ann@example.com");
  Member editor = joinAs(m.owner, m.id, "ed@example.com", MindRole::kEditor);
  std::string id = makeNode(m, "Item");
  std::string before = as(m, "GET", "node/" + id).body;
  EXPECT_EQ(as(m, "PATCH", "node/" + id + "/toggle-homepage-visibility", "{}").status, 403);
  // The editor has to be named explicitly, with a token for this mind, as the shorter call above
  // takes only the mind.
  EXPECT_EQ(mindCall("PATCH", "/core/node/" + id + "/toggle-homepage-visibility", editor.user,
                     mindToken(editor.user, m.id), "{}")
                .status,
            403);
  EXPECT_EQ(as(m, "GET", "node/" + id).body, before);
}

// Two changes within one millisecond still order: the later one's time is
// after the stored one.
TEST(NextUpdatedAt, MovesPastTheStoredTime) {
  // Dereferenced without a check because the literal is a valid timestamp. All cases use this same
  // moment as the current time.
  const int64_t t = *parseIsoTimestamp("2026-03-01T10:00:00.500Z");
  struct Case {
    const char* stored;
    int64_t now;
    const char* expected;
  };
  // The result is the current time if that is later than the stored one, and otherwise the stored
  // time plus one millisecond. With 10:00:01.000 stored and a clock at 10:00:00.500, the answer is
  // 10:00:01.001. A stored value that cannot be parsed counts for nothing, so the current time is
  // used.
  const Case cases[] = {
      {"2026-03-01T10:00:00.400Z", t, "2026-03-01T10:00:00.500Z"},  // the clock moved on
      {"2026-03-01T10:00:00.500Z", t, "2026-03-01T10:00:00.501Z"},  // same millisecond
      {"2026-03-01T10:00:01.000Z", t, "2026-03-01T10:00:01.001Z"},  // the clock went back
      {"not a time", t, "2026-03-01T10:00:00.500Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(nextUpdatedAt(c.stored, c.now), c.expected) << c.stored;
}

}  // namespace
}  // namespace corvexa::server::testing
