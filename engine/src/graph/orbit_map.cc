/*
 * Holds one orbit map's inputs, graph, active vertex and layout memory, and lays the graph out
 * again after each change. create() has to run first, since the two update methods return nullopt
 * until built_ is set. Each path settles the active vertex in store_ before layoutAndDraw() uses
 * it as the centre.
 */
#include "corvexa/engine/graph/orbit_map.h"

namespace corvexa::graph {

OrbitMap::OrbitMap(FractalConfig config, uint64_t seed, Clock now, GraphLog log)
    : config_(config), ids_(seed), now_(std::move(now)), log_(std::move(log)) {}

std::optional<OrbitLayout> OrbitMap::create(std::vector<VizNodeInput> inputs,
                                            std::vector<VizRelationInput> relations,
                                            const std::string& centralVertexId) {
  inputs_ = std::move(inputs);
  relations_ = std::move(relations);
  // An explicit centre wins, then an id already in the store, then the first input.
  if (!centralVertexId.empty()) store_.setCurrentActiveVertexId(centralVertexId);
  if (store_.getCurrentActiveVertexId().empty()) {
    store_.setCurrentActiveVertexId(inputs_.empty() ? "" : inputs_.front().id);
  }
  graph_ = constructGraph(inputs_, relations_, config_.hasAddBtn, store_, ids_, now_(), log_);
  built_ = true;
  // With no centre there is nothing to lay out, unless an add button can still be created. built_
  // is already set, so a later updateData() works.
  if (store_.getCurrentActiveVertexId().empty() && !config_.hasAddBtn) return std::nullopt;
  return layoutAndDraw();
}

std::optional<OrbitLayout> OrbitMap::updateData(std::vector<VizNodeInput> inputs,
                                                std::vector<VizRelationInput> relations,
                                                const std::string& centralVertexId) {
  if (!built_) return std::nullopt;
  inputs_ = std::move(inputs);
  relations_ = std::move(relations);
  if (!centralVertexId.empty() && centralVertexId != store_.getCurrentActiveVertexId()) {
    store_.setCurrentActiveVertexId(centralVertexId);
  }
  updateGraph(graph_, inputs_, relations_, config_.hasAddBtn, store_, ids_, now_(), log_);
  const std::string first = inputs_.empty() ? "" : inputs_.front().id;
  const std::string central = store_.getCurrentActiveVertexId();
  // Checked after updateGraph, since the update may have removed the active vertex. An active add
  // button also gives way to the first input once there is one.
  if (!graph_.hasVertex(central)) {
    store_.setCurrentActiveVertexId(first);
  } else if (isAddButtonId(central) && !inputs_.empty()) {
    store_.setCurrentActiveVertexId(first);
  }
  return layoutAndDraw();
}

std::optional<OrbitLayout> OrbitMap::updateCentralVertexOutside(const std::string& id) {
  if (!built_ || !graph_.hasVertex(id)) return std::nullopt;
  store_.setCurrentActiveVertexId(id);
  return layoutAndDraw();
}

// This getter also writes: with no active vertex it stores the first input's id.
std::string OrbitMap::getCurrentActiveVertex() {
  if (store_.getCurrentActiveVertexId().empty()) {
    store_.setCurrentActiveVertexId(inputs_.empty() ? "" : inputs_.front().id);
  }
  return store_.getCurrentActiveVertexId();
}

OrbitLayout OrbitMap::layoutAndDraw() {
  // Runs before the layout so that its changes to the graph and the store are seen there.
  if (config_.hasAddBtn) createAddButton(graph_, store_, ids_, now_(), log_);
  return layoutOrbits(graph_, store_.getCurrentActiveVertexId(), config_, memory_, ids_);
}

}  // namespace corvexa::graph
