// MapRegistry: the map instances the page has open, behind a handle each.
//
// The page opens a node map ("orbit") or an area mosaic ("mosaic"), calls its
// operations with JSON arguments and gets JSON answers, advances a mosaic's
// simulation with tick() and reads its tile centres through positions(),
// without copying. close() releases an instance; handles are never reused.
// Single-threaded.
//
// Operations (arguments → answer):
//   orbit  create {nodes, relations, centralVertexId?}        → {layout|null}
//          updateData {nodes, relations, centralVertexId?}    → {layout|null}
//          updateCentralVertexOutside {id}                    → {layout|null}
//          getCurrentActiveVertex                             → "id"
//          config                                             → the configuration
//   mosaic create {tiles}                                     → {tiles, running}
//          updateData {tiles, rerun?}                         → {tiles, running}
//          stop                                               → {running: false}
// An unknown handle or operation answers "null".
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "corvexa/engine/graph/area_mosaic.h"
#include "corvexa/engine/graph/orbit_map.h"

namespace corvexa::graph {

class MapRegistry {
 public:
  MapRegistry(OrbitMap::Clock now, GraphLog log);

  // `args` for "orbit": {config: {…FractalConfig keys}, width, height}; for
  // "mosaic": {width, height}. Returns the handle, or 0 for an unknown kind.
  int open(std::string_view kind, std::string_view argsJson);
  std::string call(int handle, std::string_view op, std::string_view argsJson);
  // One tick of a mosaic; false when it has stopped or is not a mosaic.
  bool tick(int handle);
  // A mosaic's tile centres (x, y pairs in tile order) and their count of
  // numbers; null and 0 for anything else. Valid until the next call on it.
  const double* positions(int handle, size_t* count) const;
  void close(int handle);
  size_t openCount() const { return orbits_.size() + mosaics_.size(); }

 private:
  OrbitMap::Clock now_;
  GraphLog log_;
  int next_ = 1;
  std::map<int, std::unique_ptr<OrbitMap>> orbits_;
  std::map<int, std::unique_ptr<AreaMosaic>> mosaics_;
};

// Label fitting for a batch of labels: {variant: "nodeMap"|"mosaic",
// labels: [{w, h, hasIcon, widths16: [..], addButton?}]} → [{fontSize,
// firstLineWidth}]. "null" for arguments that are not JSON.
std::string fitLabelsJson(std::string_view argsJson);

}  // namespace corvexa::graph
