// OrbitMap: the engine side of one node map (FractalVisualisationV2).
//
// Owns the map's configuration, its vertex store, its central vertex and add
// button, and the memory of its earlier layouts. Every operation that changes
// what is shown answers with the new layout; the web layer draws it and
// animates the change. Two maps alive at once are fully independent.
// Single-threaded.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvexa/engine/graph/orbit_layout.h"

namespace corvexa::graph {

class OrbitMap {
 public:
  using Clock = std::function<int64_t()>;

  // `config` already carries the drawing size. `now` gives the time for the
  // add button's updatedAt; `log` receives skipped edges.
  OrbitMap(FractalConfig config, uint64_t seed, Clock now, GraphLog log = {});

  // Builds the vertex store. The layout, when there is a central vertex or
  // an add button to show; nullopt otherwise.
  std::optional<OrbitLayout> create(std::vector<VizNodeInput> inputs,
                                    std::vector<VizRelationInput> relations,
                                    const std::string& centralVertexId);

  // Refreshes the store from new inputs; a non-empty `centralVertexId`
  // becomes central. Falls back to the first input when the central vertex is
  // gone or is the add button.
  std::optional<OrbitLayout> updateData(std::vector<VizNodeInput> inputs,
                                        std::vector<VizRelationInput> relations,
                                        const std::string& centralVertexId);

  // Makes `id` central when the store has it; nullopt otherwise.
  std::optional<OrbitLayout> updateCentralVertexOutside(const std::string& id);

  // The central id; when empty, the first input's id (stored).
  std::string getCurrentActiveVertex();

  const FractalConfig& config() const { return config_; }
  const DirectedGraph& graph() const { return graph_; }
  const DataStore& dataStore() const { return store_; }

 private:
  OrbitLayout layoutAndDraw();

  FractalConfig config_;
  IdSource ids_;
  Clock now_;
  GraphLog log_;
  DataStore store_;
  DirectedGraph graph_;
  bool built_ = false;
  std::vector<VizNodeInput> inputs_;
  std::vector<VizRelationInput> relations_;
  LayoutMemory memory_;
};

}  // namespace corvexa::graph
