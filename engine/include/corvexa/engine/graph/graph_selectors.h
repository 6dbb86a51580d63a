// The maps' memoised selectors, computed from the store's slices:
//
//   getAreaVisualisationNodes                 the mosaic's tiles
//   getAreaFractalVisualization (areaId)      the node map of one area (or of
//                                             "uncategorized")
//   getRelatedAreas (areaId)                  the areas shown round it, with
//                                             their memberships shared with it
//   getFractalNodes (items)                   node-map input for items
//   getFractalRelations                       node-map input for relations
//
// Each is recomputed only when one of the slices it reads changes.
#pragma once

#include <cstdint>
#include <functional>

#include "corvexa/engine/store/selectors.h"

namespace corvexa::graph {

// `now` stamps vertices that have no time of their own.
void addGraphSelectors(engine::SelectorRegistry& registry, std::function<int64_t()> now);

}  // namespace corvexa::graph
