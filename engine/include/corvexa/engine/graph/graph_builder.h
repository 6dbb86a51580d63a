// Building and refreshing a node map's vertex store from its inputs, with the
// add-button vertex.
//
// Each node map owns one DataStore (its central vertex and add button) and
// one IdSource, so two maps alive at once never disturb each other. Ids of
// add buttons and group vertices come from the IdSource, a seeded generator:
// the same seed gives the same ids. Single-threaded.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "corvexa/engine/graph/directed_graph.h"
#include "corvexa/engine/graph/graph_records.h"

namespace corvexa::graph {

// The central vertex and the current add button of one map.
class DataStore {
 public:
  const std::string& getCurrentActiveVertexId() const { return currentActiveVertexId_; }
  void setCurrentActiveVertexId(std::string id) { currentActiveVertexId_ = std::move(id); }
  const std::string& getAddButtonVertexId() const { return addButtonVertexId_; }
  void setAddButtonVertexId(std::string id) { addButtonVertexId_ = std::move(id); }

 private:
  std::string currentActiveVertexId_;
  std::string addButtonVertexId_;
};

// Ids for vertices the maps make themselves: deterministic for a seed.
class IdSource {
 public:
  explicit IdSource(uint64_t seed = 0x5eed) : state_(seed) {}
  uint64_t next();
  // An integer in [0, bound).
  uint64_t below(uint64_t bound) { return next() % bound; }
  // A version-4 UUID in its usual text form.
  std::string uuid4();

 private:
  uint64_t state_;
};

// Where building reports what it skipped (an edge with a missing end).
using GraphLog = std::function<void(const std::string& message)>;

// True for ids that name an add button.
bool isAddButtonId(const std::string& id);

Vertex createVertexFromVizNode(const VizNodeInput& input);
Vertex createVertexForAddButton(IdSource& ids, int64_t nowMs);

// Adds both directions of every relation whose ends are both inputs.
void addVizEdgesToDGraphV2(DirectedGraph& graph, const std::vector<VizRelationInput>& relations,
                           const std::vector<VizNodeInput>& inputs, const GraphLog& log);

// Replaces the add button and joins it to the central vertex (or makes it the
// central vertex when there is none).
void createAddButton(DirectedGraph& graph, DataStore& store, IdSource& ids, int64_t nowMs,
                     const GraphLog& log);

DirectedGraph constructGraph(const std::vector<VizNodeInput>& inputs,
                             const std::vector<VizRelationInput>& relations, bool addButton,
                             DataStore& store, IdSource& ids, int64_t nowMs, const GraphLog& log);

// Removes vertices that are no longer inputs, adds new ones at the end and
// refreshes the others in place; drops edges that no relation backs any
// more; renews the add button; then adds the relations.
void defaultNodeUpdateRoutine(DirectedGraph& graph, const std::vector<VizNodeInput>& inputs);
void updateGraph(DirectedGraph& graph, const std::vector<VizNodeInput>& inputs,
                 const std::vector<VizRelationInput>& relations, bool addButton, DataStore& store,
                 IdSource& ids, int64_t nowMs, const GraphLog& log);

}  // namespace corvexa::graph
