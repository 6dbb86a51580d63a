/*
 * Checks a graph that keeps vertices and edges in insertion order, and the breadth-first tree
 * built on it. The tests build small graphs with string ids, change or walk them, and compare the
 * exact order of keys, edges and visits. The tree is stored in the vertices themselves as parent
 * and depth, so a later run has to clear what an earlier one left.
 */
#include "corvexa/engine/graph/directed_graph.h"

#include <gtest/gtest.h>

namespace corvexa::graph {
namespace {

Vertex named(const std::string& id, const std::string& name = "") {
  Vertex v;
  v.id = id;
  v.name = name.empty() ? id : name;
  return v;
}

DirectedGraph graphOf(std::initializer_list<const char*> ids,
                      std::initializer_list<std::pair<const char*, const char*>> edges) {
  DirectedGraph g;
  for (const char* id : ids) g.addVertex(id, named(id));
  // Both ends must be listed in ids, or addEdge fails.
  for (const auto& [s, t] : edges) EXPECT_TRUE(g.addEdge(s, t).isOk());
  return g;
}

TEST(DirectedGraph, KeepsInsertionOrderWhenValuesAndEdgesAreAddedAgain) {
  DirectedGraph g = graphOf({"a", "b", "c"}, {{"a", "c"}, {"a", "b"}});
  // Replaces the value only; the vertex keeps its place and its edges.
  g.addVertex("a", named("a", "renamed"));
  EXPECT_TRUE(g.addEdge("a", "c").isOk());  // already there: nothing moves
  EXPECT_EQ(g.keys(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(g.outEdges("a"), (std::vector<std::string>{"c", "b"}));
  EXPECT_EQ(g.vertex("a")->name, "renamed");
}

// b has edges to and from both others, so the lists kept under a and c must be cleaned as well.
TEST(DirectedGraph, RemovingAVertexDropsEveryEdgeIntoOrOutOfIt) {
  DirectedGraph g = graphOf({"a", "b", "c"}, {{"a", "b"}, {"b", "a"}, {"c", "b"}, {"b", "c"}});
  g.removeVertex("b");
  EXPECT_FALSE(g.hasVertex("b"));
  EXPECT_TRUE(g.outEdges("a").empty());
  EXPECT_TRUE(g.outEdges("c").empty());
  // Adding it back starts it with no edges, at the end.
  g.addVertex("b", named("b"));
  EXPECT_EQ(g.keys(), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_FALSE(g.hasEdge("a", "b"));
}

// A missing target and a missing source are both refused, and the graph stays as it was.
TEST(DirectedGraph, AnEdgeWithAMissingEndFails) {
  DirectedGraph g = graphOf({"a"}, {});
  EXPECT_EQ(g.addEdge("a", "x").code(), Status::Code::kNotFound);
  EXPECT_EQ(g.addEdge("x", "a").code(), Status::Code::kNotFound);
  EXPECT_TRUE(g.outEdges("a").empty());
}

TEST(DirectedGraph, BreadthFirstTreeVisitsInQueueOrderAndResetsOldFields) {
  // a - b - d, a - c - d, e unreachable.
  DirectedGraph g = graphOf({"a", "b", "c", "d", "e"},
                            {{"a", "b"}, {"a", "c"}, {"b", "d"}, {"c", "d"}, {"d", "b"}});
  // Plants old tree values on the vertex that the walk cannot reach, to show that they are cleared
  // there too.
  g.vertex("e")->bfsParent = "a";
  g.vertex("e")->bfsDepth = 1;
  std::vector<std::string> order;
  g.constructBfsTree("a", [&](Vertex& v) { order.push_back(v.id); });
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "d"}));
  // Both b and c lead to d, but b leaves the queue first and becomes the parent. The edge from d
  // back to b causes no second visit.
  EXPECT_EQ(g.vertex("d")->bfsParent, "b");
  EXPECT_EQ(g.vertex("d")->bfsDepth, 2);
  EXPECT_FALSE(g.vertex("a")->bfsParent.has_value());
  EXPECT_FALSE(g.vertex("e")->bfsDepth.has_value());

  int visits = 0;
  // An unknown start visits nothing.
  g.constructBfsTree("missing", [&](Vertex&) { ++visits; });
  EXPECT_EQ(visits, 0);
}

}  // namespace
}  // namespace corvexa::graph
