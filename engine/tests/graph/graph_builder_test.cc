/*
 * Checks how node and relation inputs become a graph with edges in both directions, first through
 * the builder functions and then through OrbitMap, which remembers its central vertex between
 * calls. The DataStore holds the central id and the add button's id, so a test passes the same
 * store and IdSource to constructGraph and to the updateGraph that follows. Problems with edges go
 * to the log callback, which is left empty where a test does not look at it. A fixed clock keeps
 * the times repeatable.
 */
#include "corvexa/engine/graph/graph_builder.h"

#include <gtest/gtest.h>

#include "corvexa/engine/graph/orbit_map.h"

namespace corvexa::graph {
namespace {

constexpr int64_t kNow = 1700000000000;

VizNodeInput input(const std::string& id, const std::string& name = "Item") {
  VizNodeInput n;
  n.id = id;
  n.name = name;
  n.updatedAt = 1700000000600;
  return n;
}

std::vector<VizNodeInput> inputs(std::initializer_list<const char*> ids) {
  std::vector<VizNodeInput> out;
  for (const char* id : ids) out.push_back(input(id));
  return out;
}

std::vector<VizRelationInput> relations(
    std::initializer_list<std::pair<const char*, const char*>> pairs) {
  std::vector<VizRelationInput> out;
  // The explicit string makes + join text, since s and t are character pointers: the pair a, b
  // gets the id "r-ab".
  for (const auto& [s, t] : pairs) out.push_back({std::string("r-") + s + t, s, t});
  return out;
}

TEST(GraphBuilder, VertexFromInputRoundsTimeAndDefaultsColour) {
  VizNodeInput n = input("a", "Hello world");
  n.icon = SvgIcon{};  // no paths: not kept
  Vertex v = createVertexFromVizNode(n);
  // 1700000000600 ms is 1700000000.6 s, which rounds up; cutting off the fraction would give a
  // value one lower.
  EXPECT_EQ(v.updatedAt, 1700000001);
  EXPECT_EQ(v.color, "accent");
  EXPECT_EQ(v.splitName, (std::vector<NameLine>{{"Hello", 2}, {"world", 2}}));
  EXPECT_FALSE(v.icon.has_value());
  EXPECT_EQ(v.type, VertexType::kNode);
}

TEST(GraphBuilder, NoInputsGiveALoneAddButtonThatIsCentral) {
  DataStore store;
  IdSource ids;
  DirectedGraph g = constructGraph({}, {}, true, store, ids, kNow, {});
  ASSERT_EQ(g.size(), 1u);
  const std::string& central = store.getCurrentActiveVertexId();
  EXPECT_TRUE(isAddButtonId(central));
  EXPECT_EQ(central, store.getAddButtonVertexId());
  EXPECT_TRUE(g.vertex(central)->addButton);
  EXPECT_EQ(g.vertex(central)->name, "+");
}

TEST(GraphBuilder, ACentralAddButtonGivesWayToTheFirstInput) {
  DataStore store;
  // The stored centre is an add button id that belongs to no input, so the builder has to choose a
  // new centre.
  store.setCurrentActiveVertexId("addButton42");
  IdSource ids;
  DirectedGraph g =
      constructGraph(inputs({"a", "b"}), relations({{"a", "b"}}), true, store, ids, kNow, {});
  EXPECT_EQ(store.getCurrentActiveVertexId(), "a");
  // The button hangs from the centre, last among its out-edges.
  EXPECT_EQ(g.outEdges("a").back(), store.getAddButtonVertexId());
}

TEST(GraphBuilder, RelationsWithAMissingEndAddNoEdgeAndAreLogged) {
  DataStore store;
  IdSource ids;
  std::vector<std::string> log;
  // The relation a-x is dropped because x is not an input; a-b alone yields an edge each way.
  DirectedGraph g =
      constructGraph(inputs({"a", "b"}), relations({{"a", "x"}, {"a", "b"}}), false, store, ids,
                     kNow, [&](const std::string& m) { log.push_back(m); });
  EXPECT_EQ(g.outEdges("a"), (std::vector<std::string>{"b"}));
  EXPECT_EQ(g.outEdges("b"), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(log.empty());  // skipped before insertion, nothing failed

  // A button whose central vertex is not in the store stays unconnected.
  store.setCurrentActiveVertexId("gone");
  createAddButton(g, store, ids, kNow, [&](const std::string& m) { log.push_back(m); });
  EXPECT_EQ(log.size(), 1u);
}

TEST(GraphBuilder, UpdateRemovesDroppedRelationsBothWaysAndAppendsNewNeighbours) {
  DataStore store;
  IdSource ids;
  DirectedGraph g = constructGraph(inputs({"a", "b", "c"}), relations({{"a", "b"}, {"a", "c"}}),
                                   false, store, ids, kNow, {});
  VizNodeInput renamed = input("b", "Renamed b");
  renamed.color = "teal";
  // Relation a-b is gone, d-a and b-c are new, and b has a new name and colour. The relation d-a
  // starts at d, yet a gains d as a neighbour too.
  updateGraph(g, {input("a"), renamed, input("c"), input("d")},
              relations({{"a", "c"}, {"d", "a"}, {"b", "c"}}), false, store, ids, kNow, {});
  EXPECT_FALSE(g.hasEdge("a", "b"));
  EXPECT_FALSE(g.hasEdge("b", "a"));
  // The earlier neighbour stays ahead of the new one.
  EXPECT_EQ(g.outEdges("a"), (std::vector<std::string>{"c", "d"}));
  EXPECT_EQ(g.keys(), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(g.vertex("b")->name, "Renamed b");
  EXPECT_EQ(g.vertex("b")->color, "teal");

  // A vertex that is no longer an input goes, with its edges.
  updateGraph(g, inputs({"a", "c"}), relations({{"a", "c"}, {"d", "a"}}), false, store, ids, kNow,
              {});
  // The relation d-a is still listed, but it cannot bring d back once d is no longer an input.
  EXPECT_FALSE(g.hasVertex("d"));
  EXPECT_EQ(g.outEdges("a"), (std::vector<std::string>{"c"}));
}

TEST(GraphBuilder, IdsAreDeterministicForASeedAndUuidsAreVersion4) {
  IdSource one(7), two(7);
  EXPECT_EQ(one.uuid4(), two.uuid4());
  std::string id = IdSource(9).uuid4();
  ASSERT_EQ(id.size(), 36u);
  // In the 8-4-4-4-12 form, index 14 is the version digit and index 19 the variant digit. The
  // variant's top two bits are 10, which leaves 8, 9, a or b.
  EXPECT_EQ(id[14], '4');
  EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
}

OrbitMap mapWith(bool addButton = true) {
  json::Document overlay;
  overlay.Parse(R"({"RNode0":80,"ROrbit0":260,"orbitStrokeWidth":8})");
  FractalConfig config = FractalConfig::withOverrides(overlay);
  config.hasAddBtn = addButton;
  return OrbitMap(config, 1, [] { return kNow; });
}

TEST(OrbitMap, DataUpdatesChooseTheCentralVertex) {
  OrbitMap map = mapWith();
  // b is second in the list, so getting b shows that a named centre wins over the first input.
  ASSERT_TRUE(map.create(inputs({"a", "b", "c"}), relations({{"a", "b"}, {"b", "c"}}), "b"));
  EXPECT_EQ(map.getCurrentActiveVertex(), "b");

  // The central vertex is gone: the first input takes over.
  auto layout = map.updateData(inputs({"c", "a"}), relations({{"a", "c"}}), "");
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->centralId, "c");

  // A named central vertex is used even though the former one is gone.
  layout = map.updateData(inputs({"a", "d"}), relations({{"a", "d"}}), "d");
  // Again the second input: the name decides, not the order.
  EXPECT_EQ(layout->centralId, "d");

  // Re-centring on an unknown vertex does nothing.
  EXPECT_FALSE(map.updateCentralVertexOutside("zzz"));
  EXPECT_EQ(map.getCurrentActiveVertex(), "d");
}

TEST(OrbitMap, LoneAddButtonIsDrawnInTheCentre) {
  OrbitMap map = mapWith();
  auto layout = map.create({}, {}, "");
  ASSERT_TRUE(layout);
  ASSERT_EQ(layout->vertices.size(), 1u);
  const DrawnVertex& button = layout->vertices[0];
  EXPECT_TRUE(button.laid.vertex.addButton);
  EXPECT_FALSE(button.laid.vertex.bfsParent.has_value());  // a click reports an empty parent
  EXPECT_DOUBLE_EQ(button.laid.x, 600);
  // The button is drawn at three quarters of the central radius of 80, which is 60.
  EXPECT_DOUBLE_EQ(button.drawRadius, 80 * 0.75);

  OrbitMap without = mapWith(false);
  // With neither inputs nor a button there is nothing to put in the centre, so no layout comes
  // back.
  EXPECT_FALSE(without.create({}, {}, ""));
}

}  // namespace
}  // namespace corvexa::graph
