// Who reaches which content: records of another mind are not found (404),
// and every role gets what the role table gives on every content endpoint.
#include <gtest/gtest.h>

#include <span>

#include "content_fixture.h"

namespace corvexa::server::testing {
namespace {

// Records made by the owner for one round of requests.
struct Records {
  // Ids taken from the create answers; the path functions below put them into URLs.
  std::string node, area, relation;
};

// One request that can be aimed at any set of records. The path is a plain function pointer, so
// the same table entry gives ann's path or bob's. A null body tells send() to build one from the
// records, which a constant cannot do.
struct Call {
  const char* method;
  std::string (*path)(const Records&);
  const char* body;
};

// The parameter must be called r, because the expressions in the tables refer to it by that name.
// A lambda without captures converts to the function pointer in Call.
#define PATH(expr) [](const Records& r) -> std::string { return expr; }

// Requests open to every role that may read the mind, so the icon lookup belongs here although it
// is a POST. None of them may use up a record, as the writes run on the same ones afterwards.
const Call kReads[] = {
    {"GET", PATH("node/" + r.node), ""},
    {"GET", PATH("node/" + r.node + "/connections"), ""},
    {"GET", PATH("areas"), ""},
    {"GET", PATH("areas/" + r.area), ""},
    {"GET", PATH("areas/graph"), ""},
    {"GET", PATH("areas/activity"), ""},
    {"GET", PATH("relation/" + r.relation), ""},
    {"POST", PATH("icons/by-names"), R"({"names":["Acorn"]})"},
};

// In an order where each request still finds its records.
const Call kWrites[] = {
    {"POST", PATH("node"), R"({"name":"New"})"},
    {"PATCH", PATH("node/" + r.node), R"({"name":"Renamed"})"},
    {"PATCH", PATH("node/" + r.node + "/apply"), "{}"},
    {"PATCH", PATH("node/" + r.node + "/reject"), "{}"},
    {"POST", PATH("areas"), R"({"name":"New"})"},
    {"PATCH", PATH("areas/" + r.area), R"({"name":"Renamed"})"},
    {"PATCH", PATH("areas/" + r.area + "/apply"), "{}"},
    {"GET", PATH("areas/" + r.area + "/reject"), ""},
    {"POST", PATH("areas/" + r.area + "/nodes/" + r.node), ""},
    {"DELETE", PATH("areas/" + r.area + "/nodes/" + r.node), ""},
    {"POST", PATH("relation"), nullptr},  // body made from the records
    {"PATCH", PATH("relation/" + r.relation), R"({"name":"mention"})"},
    {"DELETE", PATH("relation"), "[]"},
    {"DELETE", PATH("relation/" + r.relation), ""},
    {"DELETE", PATH("areas/" + r.area), ""},
    {"DELETE", PATH("node/" + r.node), ""},
};

#undef PATH

class ContentAccessTest : public ContentFixture {
 protected:
  // The area gets the other item, not r.node, as its member. That leaves the membership of r.node
  // free for kWrites, which first adds it and then removes it.
  Records records(const TestMind& m) {
    Records r;
    r.node = makeNode(m, "Item");
    std::string other = makeNode(m, "Other");
    r.area = makeArea(m, "Area");
    r.relation = json::getString(make(m, "relation", relationBody(r.node, other)), "id");
    EXPECT_EQ(as(m, "POST", "areas/" + r.area + "/nodes/" + other).status, 200);
    return r;
  }

  static std::string relationBody(const std::string& a, const std::string& b) {
    return R"({"sourceNodeId":")" + a + R"(","targetNodeId":")" + b + R"("})";
  }

  // A missing body becomes a relation from the item to itself, so it needs no record beyond those
  // in r. The caller picks whose records and whose token to use, and the two may belong to
  // different minds.
  long send(const Call& q, const Records& r, const SignedIn& user, const std::string& token) {
    std::string body = q.body ? q.body : relationBody(r.node, r.node);
    return mindCall(q.method, "/core/" + q.path(r), user, token, body).status;
  }

  // Rows of the mind in each content table.
  std::string census(const std::string& mindId) {
    std::string out;
    // The table names are joined into the SQL because a bound parameter can only stand for a
    // value; they come from this fixed list.
    for (const char* table : {"nodes", "areas", "area_memberships", "relations"}) {
      out += std::string(table) + "=" +
             std::to_string(count(
                 std::string("SELECT COUNT(*) FROM ") + table + " WHERE mind_id = ?1", mindId)) +
             " ";
    }
    // Row counts alone would miss a change made in place, so this last number counts the items
    // that were renamed, applied or rejected. A forbidden rename would raise it while every table
    // keeps its size.
    out +=
        std::to_string(count("SELECT COUNT(*) FROM nodes WHERE mind_id = ?1 AND"
                             " (name = 'Renamed' OR applied = 1 OR rejected = 1)",
                             mindId));
    return out;
  }
};

TEST_F(ContentAccessTest, RecordsOfAnotherMindAreNotFound) {
  TestMind ann = ownMind("ann@example.com");
  TestMind bob = ownMind("bob@example.com");
  Records mine = records(ann);
  Records theirs = records(bob);
  std::string before = census(bob.id);

  // Every path naming one of bob's records, asked with ann's own token.
  for (std::span<const Call> list :
       {std::span<const Call>(kReads), std::span<const Call>(kWrites)}) {
    for (const Call& q : list) {
      std::string path = q.path(theirs);
      // Ids differ between the minds, so equal paths contain none: "areas" is skipped, while
      // "node/" plus an id differs and is sent.
      if (path == q.path(mine)) continue;  // names no record
      EXPECT_EQ(send(q, theirs, ann.owner, ann.token), 404) << q.method << " " << path;
    }
  }
  // A membership joining records of two minds, from either side.
  EXPECT_EQ(as(ann, "POST", "areas/" + mine.area + "/nodes/" + theirs.node).status, 404);
  EXPECT_EQ(as(ann, "POST", "areas/" + theirs.area + "/nodes/" + mine.node).status, 404);
  EXPECT_EQ(as(ann, "DELETE", "areas/" + mine.area + "/nodes/" + theirs.node).status, 404);
  // A 404 is not proof enough, as a handler could write first and refuse later; bob's mind must
  // also be unchanged.
  EXPECT_EQ(census(bob.id), before);

  // Lists hold the token's mind only.
  auto areas = dataOf(as(ann, "GET", "areas"));
  // Each mind has one area from records(), so a leak from bob's would make this 2.
  ASSERT_EQ(areas.Size(), 1u);
  EXPECT_EQ(json::getString(areas[0], "id"), mine.area);
  EXPECT_EQ(dataOf(as(ann, "GET", "areas/activity")).Size(), 1u);
  EXPECT_EQ(as(ann, "GET", "areas/graph").body.find(theirs.area), std::string::npos);
}

TEST_F(ContentAccessTest, EveryRoleGetsWhatTheRoleTableGives) {
  TestMind m = ownMind("owner@example.com", /*isPublic=*/true);
  Member editor = joinAs(m.owner, m.id, "editor@example.com", MindRole::kEditor);
  Member viewer = joinAs(m.owner, m.id, "viewer@example.com", MindRole::kViewer);
  SignedIn reader = account("reader@example.com");

  struct Role {
    const char* name;
    SignedIn user;
    std::string token;
    // The status expected from every entry of kReads, and below it the one for kWrites.
    long read;
    long write;
  };
  std::vector<Role> roles = {
      {"owner", m.owner, m.token, 200, 200},
      {"editor", editor.user, mindToken(editor.user, m.id), 200, 200},
      {"viewer", viewer.user, mindToken(viewer.user, m.id), 200, 403},
      {"public reader", reader, mindToken(reader, m.id), 200, 403},
  };
  // Every role gets fresh records, made by the owner, because the writes end by deleting the area
  // and the item. The census is taken after they are made, so it shows only what the role's own
  // requests changed.
  auto check = [&](const Role& role) {
    Records r = records(m);
    std::string before = census(m.id);
    // Reads come first, while the records still exist.
    for (const Call& q : kReads) {
      EXPECT_EQ(send(q, r, role.user, role.token), role.read)
          << role.name << " " << q.method << " " << q.path(r);
    }
    for (const Call& q : kWrites) {
      EXPECT_EQ(send(q, r, role.user, role.token), role.write)
          << role.name << " " << q.method << " " << q.path(r);
    }
    if (role.write != 200) {
      EXPECT_EQ(census(m.id), before) << role.name;
    }
  };
  for (const Role& role : roles) check(role);

  // Once the mind is private, the reader's token reaches nothing.
  exec("UPDATE minds SET is_public = 0 WHERE id = ?1", {m.id});
  // Copies the last entry, so the public reader has to stay at the end of the list. The token is
  // the one issued while the mind was public, which shows that access is decided at each request
  // and not once when the token is made.
  Role stranger = roles.back();
  stranger.name = "stranger";
  // 404 rather than the viewer's 403: someone with no access is not even told that the mind
  // exists.
  stranger.read = stranger.write = 404;
  check(stranger);
}

}  // namespace
}  // namespace corvexa::server::testing
