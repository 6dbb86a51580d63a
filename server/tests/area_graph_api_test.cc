// The area graph read: the model's computation on the mind's compact read,
// so the graph the server sends and the one the engine builds agree.
#include <gtest/gtest.h>

#include "content_fixture.h"
#include "corvexa/model/graphs/area_graph_builder.h"

namespace corvexa::server::testing {
namespace {

class AreaGraphApiTest : public ContentFixture {};

// The server's graph is the model's, built from the mind's compact read:
// the engine, building its graph from that read, gets the same one.
TEST_F(AreaGraphApiTest, TheAreaGraphIsTheModelsOnTheCompactRead) {
  TestMind m = ownMind("ann@example.com");
  // Areas are listed by creation: one second apart, so the order is known.
  std::string a = insertArea(m, "A", {false, true, false}, "Acorn");
  advance(1);
  std::string b = insertArea(m, "B", {false, true, false}, "Airplane");
  advance(1);
  std::string c = insertArea(m, "C", {true, false, false});
  advance(1);
  std::string gone = insertArea(m, "Declined suggestion", {true, false, true});
  exec("UPDATE areas SET icon = NULL, color = NULL WHERE id = ?1", {c});
  // A and B share two items in force and three suggested ones.
  for (int i = 0; i < 2; ++i) {
    std::string n = insertNode(m, "shared " + std::to_string(i), kInForce);
    insertMembership(m, a, n, kInForce);
    insertMembership(m, b, n, kInForce);
  }
  for (int i = 0; i < 3; ++i) {
    std::string n = insertNode(m, "suggested " + std::to_string(i), kInForce);
    insertMembership(m, a, n, kPending);
    insertMembership(m, b, n, kInForce);
  }
  // C and the declined area share only suggestions.
  std::string s = insertNode(m, "only suggested", kInForce);
  insertMembership(m, c, s, kPending);
  insertMembership(m, gone, s, kPending);
  // Items in no area, or only suggested for one.
  insertNode(m, "loose", kInForce);
  std::string hinted = insertNode(m, "hinted", kPending);
  insertMembership(m, c, hinted, kPending);
  std::string declined = insertNode(m, "declined", kInForce);
  insertMembership(m, a, declined, kDeclined);

  auto r = as(m, "GET", "areas/graph");
  ASSERT_EQ(r.status, 200) << r.body;

  // The compact read as the client receives it, through the model.
  auto read = as(m, "GET", "knowledge-base/" + m.id + "/compact");
  ASSERT_EQ(read.status, 200) << read.body;
  auto compact = dataOf(read);
  json::Writer expected;
  writeAreaGraph(expected, generateAreaGraph(compact["areas"], compact["nodes"]), writeIconAsGiven);
  EXPECT_EQ(json::stringify(dataOf(r)), expected.str());

  // A few facts of it, so an empty graph on both sides cannot pass.
  auto graph = dataOf(r);
  std::vector<std::string> vertices;
  for (const auto& v : graph["nodes"].GetArray()) vertices.push_back(json::getString(v, "id"));
  EXPECT_EQ(vertices, (std::vector<std::string>{a, b, c, "uncategorized"}));
  EXPECT_EQ(json::getString(graph["nodes"][0], "icon"), "Acorn");
  EXPECT_TRUE(graph["nodes"][2]["icon"].IsNull());
  bool sawAB = false;
  for (const auto& e : graph["edges"].GetArray()) {
    if (json::getString(e, "source") == a && json::getString(e, "target") == b) {
      sawAB = true;
      EXPECT_EQ(json::getNumber(e, "weight"), 2);
      EXPECT_FALSE(json::getBool(e, "suggestion"));
    }
  }
  EXPECT_TRUE(sawAB);
}

}  // namespace
}  // namespace corvexa::server::testing
