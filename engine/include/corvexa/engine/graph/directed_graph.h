// DirectedGraph: the vertex store of one node map.
//
// Vertices keep their first-insertion order, and so do each vertex's
// out-edges. Re-adding a vertex replaces its value in place, keeping its
// position and its edges; re-adding an edge changes nothing. Edge look-ups
// are constant time. Single-threaded.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "corvexa/engine/graph/graph_records.h"
#include "corvexa/model/status.h"

namespace corvexa::graph {

class DirectedGraph {
 public:
  void addVertex(const std::string& key, Vertex value);
  bool hasVertex(std::string_view key) const;
  // Removes the vertex and every edge into or out of it. Unknown keys are ignored.
  void removeVertex(const std::string& key);
  // Removes every vertex for which `drop` is true, in one pass.
  void removeVertices(const std::function<bool(const Vertex&)>& drop);

  // Fails with kNotFound when either end is not a vertex.
  Status addEdge(const std::string& source, const std::string& target);
  bool hasEdge(const std::string& source, const std::string& target) const;
  void removeEdge(const std::string& source, const std::string& target);

  // The stored value; null for an unknown key. Valid until the vertex is removed.
  Vertex* vertex(std::string_view key);
  const Vertex* vertex(std::string_view key) const;
  // Keys in insertion order.
  const std::vector<std::string>& keys() const { return order_; }
  // Out-edges of `key` in insertion order (empty for an unknown key).
  const std::vector<std::string>& outEdges(std::string_view key) const;
  size_t size() const { return order_.size(); }

  // Walks the breadth-first tree from `root` (Algorithm: clear every tree
  // field, then visit in queue order, following out-edges in insertion
  // order). Writes bfsParent and bfsDepth into the stored values. Nothing
  // happens when `root` is not a vertex.
  void constructBfsTree(const std::string& root, const std::function<void(Vertex&)>& visit);

 private:
  struct Entry {
    Vertex value;
    std::vector<std::string> out;
    std::unordered_set<std::string> outSet;
    std::unordered_set<std::string> in;
  };
  Entry* entry(std::string_view key);
  const Entry* entry(std::string_view key) const;

  std::vector<std::string> order_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace corvexa::graph
