/*
 * Checks the functions that turn areas, items and memberships into graph vertices, relations and
 * mosaic tiles, at two levels. The AreaGraphManager tests call the transforms directly on parsed
 * JSON, so each result depends only on the documents passed in. The GraphSelectors tests register
 * the selectors on an engine, write JSON into the store's slices and read the answers back as JSON
 * text, which also lets them count recomputations. Both levels share the fixture graph and the
 * parsing helper below. Expected lists are compared in order, so the order of vertices is part of
 * what is checked.
 */
#include "corvexa/engine/graph/area_graph_manager.h"

#include <gtest/gtest.h>

#include "corvexa/engine/graph/graph_selectors.h"
#include "corvexa/engine/store/engine.h"

namespace corvexa::graph {
namespace {

// Uses EXPECT rather than ASSERT because a fatal gtest assertion can only stand in a function
// returning void. The input is streamed into the message so that a mistyped fixture can be
// recognised.
json::Document parse(const std::string& text) {
  auto r = json::parse(text);
  EXPECT_TRUE(r.isOk()) << text;
  return std::move(r.value());
}

// Joins the ids into the JSON without escaping, so they must hold no quotes or backslashes. For
// example, mapping("A", "n5", false) gives {"areaId":"A","nodeId":"n5","applied":false}.
std::string mapping(const std::string& area, const std::string& node, bool applied = true) {
  return R"({"areaId":")" + area + R"(","nodeId":")" + node + R"(","applied":)" +
         (applied ? "true" : "false") + "}";
}

// Keeps the graph's own order, which lets one comparison check both which vertices exist and where
// they stand.
std::vector<std::string> ids(const TransformedAreaGraph& g) {
  std::vector<std::string> out;
  for (const auto& n : g.nodes) out.push_back(n.id);
  return out;
}

// Areas A..E; A is joined to B, C and D by memberships in force and to E by
// a suggestion only.
const char* kGraph = R"({"nodes":[
  {"id":"A","name":"Alpha","color":"teal","icon":"Book","nodeCount":3},
  {"id":"B","name":"Beta","color":"blue","nodeCount":2},
  {"id":"C","name":"Gamma","nodeCount":0},
  {"id":"D","name":"Delta","nodeCount":0},
  {"id":"E","name":"Eps","nodeCount":0},
  {"id":"uncategorized","name":"Uncategorized","color":"gray","nodeCount":1}],
 "edges":[{"source":"A","target":"B","weight":1},{"source":"C","target":"A","weight":1},
  {"source":"A","target":"D","weight":1},{"source":"A","target":"E","weight":2,"suggestion":true},
  {"source":"uncategorized","target":"B","weight":1,"suggestion":true}]})";

const char* kIcons =
    R"([{"name":"Book","paths":[{"fill":"currentColor","path":"M0 0h8"}],"viewBox":"0 0 256 256"}])";

json::Document nodes() {
  return parse(R"([{"id":"n1","name":"One","updatedAt":"2024-03-01T10:00:00.000Z","icon":"Book"},
                   {"id":"n2","name":"Two"},{"id":"n3","name":"Three"},{"id":"n4","name":"Four"},
                   {"id":"n5","name":"Five"},{"id":"n6","name":"Six"}])");
}

// Covers each case for area A: n1, n3 and n6 belong to it alone, n2 is shared with B, and n5 is
// not applied. n4 belongs to B alone.
json::Document mappings() {
  return parse("[" + mapping("A", "n1") + "," + mapping("A", "n2") + "," + mapping("B", "n2") +
               "," + mapping("A", "n3") + "," + mapping("B", "n4") + "," +
               mapping("A", "n5", false) + "," + mapping("A", "n6") + "]");
}

TEST(AreaGraphManager, AnAreaShowsItsConnectedAreasAndItemsOfOneAreaOnly) {
  json::Document graph = parse(kGraph), icons = parse(kIcons), n = nodes(), m = mappings();
  AreaGraphOptions options;
  options.selectedAreaId = "A";
  TransformedAreaGraph g = transformToVisualization(graph, m, n, icons, options, 7);
  // n2 is in two areas and n5's membership is not in force: never item vertices.
  EXPECT_EQ(ids(g), (std::vector<std::string>{"A", "B", "C", "D", "node-n1", "node-n3", "node-n6",
                                              "node-n4"}));
  // Index 4 is the first item vertex, after the four areas. The reference points into g, so it
  // must not be used once g is assigned again further down.
  const VizNodeInput& item = g.nodes[4];
  EXPECT_EQ(item.color, "teal");  // the area's colour, not the item's
  // 2024-03-01T10:00:00Z in milliseconds since the Unix epoch: the transform turns the ISO text of
  // n1 into a number.
  EXPECT_DOUBLE_EQ(item.updatedAt, 1709287200000);
  ASSERT_TRUE(item.icon);
  EXPECT_EQ(item.icon->paths[0].d, "M0 0h8");
  EXPECT_EQ(g.relations[0].id, "rel-A-B");
  // The three area relations take indexes 0 to 2, so the first item relation is at 3. Its id uses
  // the bare item id, while its target must carry the "node-" prefix to match the vertex.
  EXPECT_EQ(g.relations[3].id, "rel-A-n1");
  EXPECT_EQ(g.relations[3].target, "node-n1");

  // A fourth connected area: A's own items are left out.
  graph["edges"][3].RemoveMember("suggestion");
  // Edge 3 joins A to E; without its suggestion flag it counts as a membership in force. n4 stays
  // because it comes from B, a connected area, and not from A.
  g = transformToVisualization(graph, m, n, icons, options, 7);
  EXPECT_EQ(ids(g), (std::vector<std::string>{"A", "B", "C", "D", "E", "node-n4"}));

  // An id that the graph lacks gives an empty graph, not a map of the other areas.
  options.selectedAreaId = "missing";
  EXPECT_TRUE(transformToVisualization(graph, m, n, icons, options, 7).nodes.empty());
}

// An area's map gives each connected area at most three of its exclusive
// items, and none that two areas share: a connected area therefore never has
// more than four children on the map, which is what a "+N" vertex needs.
TEST(AreaGraphManager, AConnectedAreaBringsThreeExclusiveItemsAndNoSharedOne) {
  json::Document graph =
      parse(R"({"nodes":[{"id":"cook","name":"Cooking"},{"id":"travel","name":"Travel"}],
    "edges":[{"source":"cook","target":"travel","weight":1}]})");
  std::string items = R"([{"id":"paella","name":"Paella"},{"id":"bread","name":"Bread"})";
  // Both strings stay open here and are closed only when parsed. Each already holds an entry, so
  // the loop can put a comma before everything it adds.
  std::string members = "[" + mapping("cook", "paella") + "," + mapping("travel", "paella") + "," +
                        mapping("cook", "bread");
  for (int i = 0; i < 7; ++i) {
    const std::string id = "t" + std::to_string(i);
    items += R"(,{"id":")" + id + R"(","name":"T"})";
    members += "," + mapping("travel", id);
  }
  json::Document n = parse(items + "]"), m = parse(members + "]"), icons = parse("[]");
  AreaGraphOptions options;
  options.selectedAreaId = "cook";
  TransformedAreaGraph g = transformToVisualization(graph, m, n, icons, options, 7);
  // paella is in both areas and appears under neither. Of travel's seven exclusive items t0 to t6,
  // the first three are kept.
  EXPECT_EQ(ids(g), (std::vector<std::string>{"cook", "travel", "node-bread", "node-t0", "node-t1",
                                              "node-t2"}));
}

TEST(AreaGraphManager, ExclusiveModeShowsEveryExclusiveItemAndNoOtherArea) {
  // Ten items are well above the three that a connected area may bring, so a cap applied by
  // mistake in this mode would show up.
  std::string list = "[", items = "[";
  for (int i = 0; i < 10; ++i) {
    list += (i ? "," : "") + mapping("B", "x" + std::to_string(i));
    // The std::string is needed because two character pointers cannot be added. The line above
    // does without it, since mapping already returns a string.
    items += std::string(i ? "," : "") + R"({"id":"x)" + std::to_string(i) + R"(","name":"X"})";
  }
  json::Document graph = parse(kGraph), icons = parse(kIcons);
  json::Document m = parse(list + "]"), n = parse(items + "]");
  AreaGraphOptions options;
  options.selectedAreaId = "B";
  options.showOnlyExclusive = true;
  TransformedAreaGraph g = transformToVisualization(graph, m, n, icons, options, 7);
  // One area and its ten items. The fatal form stops the test before nodes[10] is read from a
  // shorter list.
  ASSERT_EQ(g.nodes.size(), 11u);
  EXPECT_EQ(g.nodes[0].id, "B");
  EXPECT_EQ(g.nodes[10].id, "node-x9");
}

TEST(AreaGraphManager, UncategorizedViewKeepsOnlyItsOwnEdges) {
  json::Document graph = parse(kGraph), icons = parse(kIcons);
  json::Document areas =
      parse(R"([{"id":"A","name":"Alpha","icon":"Book"},{"id":"B","name":"Beta","color":"blue"}])");
  TransformedAreaGraph g = transformToUncategorizedVisualization(graph, areas, icons, 7);
  EXPECT_EQ(ids(g), (std::vector<std::string>{"A", "B", "uncategorized"}));
  // The graph gives A the colour teal, but the areas list gives it none, and the result is the
  // accent colour: the graph's colour is not used as a fallback.
  EXPECT_EQ(g.nodes[0].color, "accent");
  EXPECT_EQ(g.nodes[2].color, "gray");
  ASSERT_EQ(g.relations.size(), 1u);
  // The number is the edge's zero-based position in the full edge list, not among the edges kept:
  // uncategorized to B is the fifth edge, hence 4.
  EXPECT_EQ(g.relations[0].id, "rel4");
  // A default-constructed value is JSON null, standing for a graph that has not been loaded.
  json::Value none;
  EXPECT_TRUE(transformToUncategorizedVisualization(none, areas, icons, 7).relations.empty());
}

TEST(AreaGraphManager, MosaicTilesMarkSuggestionsAndTheUncategorizedTile) {
  json::Document graph = parse(kGraph), icons = parse(kIcons);
  json::Document areas = parse(R"([
    {"id":"A","name":"Alpha","color":"teal","icon":"Book"},
    {"id":"B","name":"Beta","suggestion":true,"applied":false,"rejected":false,"icon":"Book"},
    {"id":"C","name":"Gamma","suggestion":true,"applied":true}])");
  auto tiles = getAreaVisualisationNodes(areas, graph, icons);
  ASSERT_EQ(tiles.size(), 4u);  // D and E are not in the store
  EXPECT_EQ(tiles[0].icon->viewBox, "0 0 256 256");
  // The count comes from the graph, as the areas list has no such field.
  EXPECT_EQ(tiles[0].nodeCount, 3);
  // B is a suggestion neither applied nor rejected. In that state the lightning icon replaces its
  // own "Book", and the tile is accent although the graph has B in blue.
  EXPECT_TRUE(tiles[1].useSuggestionGradient && tiles[1].hasXButton);
  EXPECT_EQ(tiles[1].icon->paths[0].d, lightningDefault().paths[0].d);
  EXPECT_FALSE(tiles[1].icon->viewBox.has_value());
  EXPECT_EQ(tiles[1].color, "accent");
  // C is also marked as a suggestion, but it has been applied, so it is drawn as an ordinary area.
  EXPECT_FALSE(tiles[2].useSuggestionGradient);
  EXPECT_EQ(tiles[3].id, "uncategorized");
  EXPECT_EQ(tiles[3].line, "dotted");
  EXPECT_EQ(tiles[3].color, "gray");
  EXPECT_FALSE(tiles[3].icon.has_value());
  json::Value none;
  // Without a graph there are no tiles at all, even though the areas list has three entries.
  EXPECT_TRUE(getAreaVisualisationNodes(areas, none, icons).empty());
}

TEST(AreaGraphManager, MergedMembershipsPreferTheItemsSide) {
  json::Document areas = parse(
      R"([{"id":"A","nodeMappings":[{"areaId":"A","nodeId":"n1","suggestion":true,"applied":false}]}])");
  json::Document n =
      parse(R"([{"id":"n1","areaMappings":[{"areaId":"A","nodeId":"n1","applied":true}]},
                               {"id":"n2","suggestion":true,"areaMappings":[{"areaId":"A","nodeId":"n2","applied":true}]}])");
  json::Document merged = mergedAreaMappings(areas, n);
  // Both sides describe the pair A and n1, which must merge into one entry. The membership of n2
  // is dropped although it is applied, because the item itself is still a suggestion.
  ASSERT_EQ(merged.Size(), 1u);
  EXPECT_TRUE(merged[0]["applied"].GetBool());
}

TEST(GraphSelectors, ReadTheSlicesAndRecomputeOnlyWhenTheyChange) {
  // Declared before the engine that is built on it, so it is destroyed after it.
  engine::VirtualScheduler scheduler;
  engine::Engine e(nullptr, scheduler);
  addGraphSelectors(e.selectors(), [] { return int64_t{7}; });
  // Writes one field and then reports the slice as changed, so that selectors which read it
  // compute again. A failed ASSERT leaves only this lambda, not the test.
  auto fill = [&](const char* slice, const char* field, const std::string& text) {
    json::Document v = parse(text);
    ASSERT_TRUE(e.store().slice(slice)->restoreField(field, v));
    e.store().markChanged(slice);
  };
  EXPECT_EQ(e.select("getAreaVisualisationNodes", ""), "[]");
  fill(
      "areas", "areas",
      R"([{"id":"A","name":"Alpha","nodeMappings":[{"areaId":"A","nodeId":"n1","applied":true}]},{"id":"B","name":"Beta"}])");
  fill("areas", "areaGraph", kGraph);
  fill("nodes", "nodes", R"([{"id":"n1","name":"One"}])");
  fill("relations", "relations", R"([{"id":"r","sourceNodeId":"n1","targetNodeId":"n2"}])");

  json::Document tiles = parse(e.select("getAreaVisualisationNodes", ""));
  // A, B and the uncategorized tile; C, D and E are in the graph but not in the store.
  ASSERT_EQ(tiles.Size(), 3u);
  const int computed = e.selectors().computeCount("getAreaVisualisationNodes");
  // Changes a slice that the tiles do not depend on, so the next select must reuse the earlier
  // result.
  e.dispatch("theme/setLeftWidth", "400");
  e.select("getAreaVisualisationNodes", "");
  EXPECT_EQ(e.selectors().computeCount("getAreaVisualisationNodes"), computed);

  // Arguments are JSON text, so the area id keeps its quotes inside the raw string.
  json::Document area = parse(e.select("getAreaFractalVisualization", R"("A")"));
  EXPECT_EQ(area["nodes"].Size(), 5u);  // A, its three connected areas and its one item
  EXPECT_STREQ(area["nodes"][4]["id"].GetString(), "node-n1");
  json::Document related = parse(e.select("getRelatedAreas", R"("A")"));
  // C and D are connected to A as well, but have no entry in the areas slice and are left out. The
  // map above still draws them, since it takes its areas from the graph.
  ASSERT_EQ(related.Size(), 1u);
  EXPECT_STREQ(related[0]["id"].GetString(), "B");
  // B was stored without nodeMappings, yet the answer holds an empty array, so callers can read
  // its size directly.
  EXPECT_EQ(related[0]["nodeMappings"].Size(), 0u);
  // The relation is kept although no item n2 is stored. The comparison is on text, so the order of
  // the members matters too.
  EXPECT_EQ(e.select("getFractalRelations", ""), R"([{"id":"r","source":"n1","target":"n2"}])");
  json::Document fractal =
      parse(e.select("getFractalNodes", R"([{"id":"n1","name":"One","updatedAt":5}])"));
  EXPECT_EQ(fractal[0]["updatedAt"].GetDouble(), 5);
}

// The node maps share their costly inputs between selectors; a change of any
// slice they read builds them again.
TEST(GraphSelectors, NodeMapsFollowChangesOfItemsMembershipsAndTheFilter) {
  engine::VirtualScheduler scheduler;
  engine::Engine e(nullptr, scheduler);
  addGraphSelectors(e.selectors(), [] { return int64_t{7}; });
  auto fill = [&](const char* slice, const char* field, const std::string& text) {
    json::Document v = parse(text);
    ASSERT_TRUE(e.store().slice(slice)->restoreField(field, v));
    e.store().markChanged(slice);
  };
  // Returns only the item vertices of an area's map. Area vertices have bare ids, so a "node-"
  // prefix tells them apart; rfind with position 0 matches at the start only.
  auto itemsOf = [&](const char* area) {
    json::Document map = parse(e.select("getAreaFractalVisualization", area));
    std::vector<std::string> ids;
    for (const auto& n : map["nodes"].GetArray()) {
      const std::string id = n["id"].GetString();
      if (id.rfind("node-", 0) == 0) ids.push_back(id);
    }
    return ids;
  };
  fill(
      "areas", "areas",
      R"([{"id":"A","name":"Alpha","nodeMappings":[{"areaId":"A","nodeId":"n1","applied":true}]},{"id":"B","name":"Beta"}])");
  fill("areas", "areaGraph", kGraph);
  fill("nodes", "nodes", R"([{"id":"n1","name":"One"}])");
  EXPECT_EQ(itemsOf(R"("A")"), std::vector<std::string>{"node-n1"});

  // A new item of A, through its own membership.
  fill(
      "nodes", "nodes",
      R"([{"id":"n1","name":"One"},{"id":"n2","name":"Two","areaMappings":[{"areaId":"A","nodeId":"n2","applied":true}]}])");
  // Only the nodes slice was written, so the inputs shared between selectors must follow that
  // slice and not just the areas.
  EXPECT_EQ(itemsOf(R"("A")"), (std::vector<std::string>{"node-n1", "node-n2"}));
  // The same answer twice without a change: built once.
  const int built = e.selectors().computeCount("getAreaFractalVisualization");
  itemsOf(R"("A")");
  EXPECT_EQ(e.selectors().computeCount("getAreaFractalVisualization"), built);

  // A suggested item that is not accepted is not drawn.
  fill(
      "nodes", "nodes",
      R"([{"id":"n1","name":"One"},{"id":"n2","name":"Two","suggestion":true,"areaMappings":[{"areaId":"A","nodeId":"n2","applied":true}]}])");
  // The membership of n2 is still applied; only the item's suggestion flag is new, and that alone
  // removes it from the map.
  EXPECT_EQ(itemsOf(R"("A")"), std::vector<std::string>{"node-n1"});
}

}  // namespace
}  // namespace corvexa::graph
