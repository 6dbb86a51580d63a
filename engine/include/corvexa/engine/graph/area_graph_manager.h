// AreaGraphManager: the maps' inputs from a mind's records.
//
//   transformToVisualization    the node map of one area: the area, its
//                               connected areas and a few items that belong
//                               to one area only
//   transformToUncategorizedVisualization  every area and the pseudo-area of
//                               items in no area
//   getAreaVisualisationNodes   the mosaic's tiles, one per area-graph node
//
// Records are read as JSON as the store holds them (IArea, INode,
// IAreaMapping, IAreaGraph, IKnowledgeBaseIconLib); missing or mistyped
// fields read as absent. Pure functions; `nowMs` stamps the vertices that
// have no time of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "corvexa/engine/graph/graph_records.h"
#include "corvexa/model/json/json.h"

namespace corvexa::graph {

constexpr int MIN_CONNECTED_AREAS = 4;
constexpr int MAX_EXCLUSIVE_NODES = 3;

struct AreaGraphOptions {
  std::optional<std::string> selectedAreaId;
  bool showOnlyExclusive = false;
};

struct TransformedAreaGraph {
  std::vector<VizNodeInput> nodes;
  std::vector<VizRelationInput> relations;
};

// The drawing of a record's icon: the first library entry named by the
// record's `icon` string (paths renamed to `d`), or the record's own drawing
// when `icon` is an object; none otherwise.
std::optional<SvgIcon> getSVGIcon(const json::Value& record, const json::Value& icons);

// The lightning bolt that marks pending area suggestions (view box "0 0 20 21").
const SvgIcon& lightningDefault();

// Memberships in force, and the maps built from them.
std::vector<const json::Value*> getAppliedAreaMappings(const json::Value& mappings);
std::unordered_map<std::string, std::unordered_set<std::string>> getAreaToNodesMap(
    const json::Value& mappings);
std::unordered_map<std::string, std::unordered_set<std::string>> getNodeToAreasMap(
    const json::Value& mappings);

// `areaMappings`: the merged memberships; `nodes`: the applied items.
TransformedAreaGraph transformToVisualization(const json::Value& areaGraph,
                                              const json::Value& areaMappings,
                                              const json::Value& nodes, const json::Value& icons,
                                              const AreaGraphOptions& options, int64_t nowMs);
// The same over lists of records held elsewhere (nothing is copied).
TransformedAreaGraph transformToVisualization(const json::Value& areaGraph,
                                              const std::vector<const json::Value*>& areaMappings,
                                              const std::vector<const json::Value*>& nodes,
                                              const json::Value& icons,
                                              const AreaGraphOptions& options, int64_t nowMs);

// `areaGraph` may be null (no relations then).
TransformedAreaGraph transformToUncategorizedVisualization(const json::Value& areaGraph,
                                                           const json::Value& areas,
                                                           const json::Value& icons, int64_t nowMs);

// The items (from `nodes`, in order) with a membership in force in `areaId`;
// with `showOnlyExclusive`, only those in no other area.
std::vector<const json::Value*> getNodesByArea(const json::Value& nodes,
                                               const json::Value& areaMappings,
                                               const std::string& areaId, bool showOnlyExclusive);

std::vector<AreaVisualisationNode> getAreaVisualisationNodes(const json::Value& areas,
                                                             const json::Value& areaGraph,
                                                             const json::Value& icons);

// Helpers of the store's own rules, for the selectors: an item is applied
// unless it is a suggestion not (or no longer) accepted; the merged
// memberships of the areas and the applied items, keyed by area and item.
bool isAppliedNode(const json::Value& node);
json::Document mergedAreaMappings(const json::Value& areas, const json::Value& nodes);

// Milliseconds since the epoch of a record's time field: a number as it is,
// an ISO 8601 text converted; 0 when absent or unreadable.
double recordTimeMs(const json::Value& record, std::string_view name);

void writeVizNodes(json::Writer& w, const std::vector<VizNodeInput>& nodes);
void writeTransformed(json::Writer& w, const TransformedAreaGraph& graph);

}  // namespace corvexa::graph
