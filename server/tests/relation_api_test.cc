// The relation endpoints on the real server: life cycle, the ends a body
// names, both forms of the batch delete.
#include <gtest/gtest.h>

#include "content_fixture.h"

namespace corvexa::server::testing {
namespace {

// Creates, reads, changes and deletes relations between items on a running server. Each test first
// makes the items in its own mind, because a relation needs two existing ends there; pair() then
// builds the body naming them. Results are checked from several sides: the reply itself, the link
// lists of the items at both ends, and a count of the rows left in the database. A second mind
// supplies the foreign ends and ids that must be refused or passed over.
class RelationApiTest : public ContentFixture {
 protected:
  // `extra` is placed before the closing brace and must bring its own leading comma. With ends a1
  // and b1 and a name as extra, the result is
  // {"sourceNodeId":"a1","targetNodeId":"b1","name":"mention"}. Nothing is escaped.
  static std::string pair(const std::string& source, const std::string& target,
                          const std::string& extra = "") {
    return R"({"sourceNodeId":")" + source + R"(","targetNodeId":")" + target + "\"" + extra + "}";
  }
};

TEST_F(RelationApiTest, ARelationIsCreatedReadChangedAndDeleted) {
  TestMind m = ownMind("ann@example.com");
  std::string a = makeNode(m, "A");
  std::string b = makeNode(m, "B");

  auto created = make(m, "relation", pair(a, b, R"(,"name":"mention")"));
  std::string id = json::getString(created, "id");
  EXPECT_EQ(json::getString(created, "sourceNodeId"), a);
  EXPECT_EQ(json::getString(created, "targetNodeId"), b);
  EXPECT_EQ(json::getString(created, "name"), "mention");
  EXPECT_EQ(json::getString(created, "createdByUser"), m.owner.userId);

  // The same pair again is a second relation: the client may send equal
  // entries in one batch.
  std::string twin = json::getString(make(m, "relation", pair(a, b)), "id");
  EXPECT_NE(twin, id);

  auto source = dataOf(as(m, "GET", "node/" + a));
  // Both equal relations are counted. Direction matters: they are outgoing for A, whose incoming
  // list stays empty, and incoming for B.
  EXPECT_EQ(source["outgoingLinks"].Size(), 2u);
  EXPECT_TRUE(source["incomingLinks"].Empty());
  auto target = dataOf(as(m, "GET", "node/" + b));
  EXPECT_EQ(target["incomingLinks"].Size(), 2u);
  EXPECT_EQ(dataOf(as(m, "GET", "node/" + b + "/connections")).Size(), 2u);

  advance(1);
  // The id in the body is ignored in favour of the path. A null name is allowed here, unlike for
  // an item, and removes the member from the reply.
  auto changed = dataOf(as(m, "PATCH", "relation/" + id, R"({"id":"x","name":null})"));
  EXPECT_EQ(json::getString(changed, "id"), id);
  EXPECT_FALSE(changed.HasMember("name"));
  EXPECT_GT(json::getString(changed, "updatedAt"), json::getString(created, "updatedAt"));
  EXPECT_EQ(json::stringify(dataOf(as(m, "GET", "relation/" + id))), json::stringify(changed));

  EXPECT_EQ(as(m, "DELETE", "relation/" + id).status, 200);
  EXPECT_EQ(as(m, "GET", "relation/" + id).status, 404);
  EXPECT_EQ(as(m, "DELETE", "relation/" + id).status, 404);
  // A delete goes by id and not by the pair of ends, so the equal relation must survive.
  EXPECT_EQ(as(m, "GET", "relation/" + twin).status, 200);
}

TEST_F(RelationApiTest, BodiesNamingBadEndsOrKindsAreRefused) {
  TestMind m = ownMind("ann@example.com");
  TestMind other = ownMind("bob@example.com");
  std::string a = makeNode(m, "A");
  std::string b = makeNode(m, "B");
  std::string foreign = makeNode(other, "Foreign");
  std::string id = json::getString(make(m, "relation", pair(a, b)), "id");
  struct Case {
    const char* what;
    std::string body;
  };
  const Case cases[] = {
      {"an end in another mind", pair(a, foreign)},
      {"an unknown end", pair("nobody", b)},
      {"a kind other than mention", pair(a, b, R"(,"name":"friend")")},
      {"an end of the wrong type", R"({"sourceNodeId":1,"targetNodeId":")" + b + "\"}"},
  };
  // Each body is tried as a create and as a change of the good relation, since a change could
  // otherwise move an end to where no create may put it.
  for (const auto& c : cases) {
    EXPECT_EQ(as(m, "POST", "relation", c.body).status, 400) << c.what;
    EXPECT_EQ(as(m, "PATCH", "relation/" + id, c.body).status, 400) << c.what;
  }
  // A missing end is tried on create only; a change may leave the ends out, as the life cycle test
  // does when it sends just a name.
  EXPECT_EQ(as(m, "POST", "relation", R"({"sourceNodeId":")" + a + "\"}").status, 400);
  // The one row is the relation made at the start, and its target below is still B after every
  // refused change.
  EXPECT_EQ(count("SELECT COUNT(*) FROM relations WHERE mind_id = ?1", m.id), 1);
  auto kept = dataOf(as(m, "GET", "relation/" + id));
  EXPECT_EQ(json::getString(kept, "targetNodeId"), b);
}

// The ids come as the body itself or as its `data`; ids of another mind or
// of no relation are passed over and stay.
TEST_F(RelationApiTest, ManyRelationsAreDeletedByEitherBodyForm) {
  TestMind m = ownMind("ann@example.com");
  TestMind other = ownMind("bob@example.com");
  std::string a = makeNode(m, "A");
  std::string b = makeNode(m, "B");
  std::vector<std::string> ids;
  // Four equal relations: two go by the bare list, one by the wrapped list, and the last is left
  // over to show that nothing else was deleted.
  for (int i = 0; i < 4; ++i) ids.push_back(json::getString(make(m, "relation", pair(a, b)), "id"));
  std::string x = makeNode(other, "X");
  std::string foreign = json::getString(make(other, "relation", pair(x, x)), "id");

  auto bare = as(m, "DELETE", "relation",
                 R"([")" + ids[0] + R"(",")" + ids[1] + R"(",")" + foreign + R"("])");
  ASSERT_EQ(bare.status, 200) << bare.body;
  // Three ids were sent but two are reported, as the foreign one is neither deleted nor treated as
  // an error.
  EXPECT_EQ(dataOf(bare)["deletedRecords"].Size(), 2u);
  auto wrapped = as(m, "DELETE", "relation", R"({"data":[")" + ids[2] + R"("]})");
  ASSERT_EQ(wrapped.status, 200) << wrapped.body;
  EXPECT_EQ(as(m, "DELETE", "relation", R"({"data":"x"})").status, 400);
  EXPECT_EQ(as(m, "DELETE", "relation", R"([1])").status, 400);

  // Four made, less two and one, leaves one; the two refused bodies removed nothing.
  EXPECT_EQ(count("SELECT COUNT(*) FROM relations WHERE mind_id = ?1", m.id), 1);
  EXPECT_EQ(as(other, "GET", "relation/" + foreign).status, 200);
}

}  // namespace
}  // namespace corvexa::server::testing
