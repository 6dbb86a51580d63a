// IAreaGraph: the graph of a mind's areas (the area-graph read; the client
// builds the same shape itself).
//
// IAreaGraphNode
//   id          string   an area id, or the pseudo-area "uncategorized"
//   name        string   the area's name; "Uncategorized" for the pseudo-area
//   nodeCount   number   applied memberships of the area; for the
//                        pseudo-area, the nodes in no area
//   color       Color    the area's; `gray` for the pseudo-area
//   suggestion, applied, rejected  boolean  as on the area; all false for
//                        the pseudo-area
//   icon        any?     a drawing { paths: [{fill, d}], viewBox } in a graph
//                        the client built; an icon name in the server's
//                        graph (kept as JSON)
// IAreaGraphEdge
//   source, target  string   area ids, or "uncategorized"
//   weight          number   nodes behind the link
//   suggestion      boolean? true when the link rests only on suggested
//                            memberships; absent otherwise
//
// Members a record does not know are kept in `extra` and written back.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvexa/model/json/json.h"
#include "corvexa/model/status.h"
#include "corvexa/model/vocab/color.h"

namespace corvexa {

inline constexpr const char* kUncategorizedAreaId = "uncategorized";
inline constexpr const char* kUncategorizedAreaName = "Uncategorized";
inline constexpr Color kUncategorizedAreaColor = Color::kGray;

struct IAreaGraphNode {
  std::string id;
  std::string name;
  double nodeCount = 0;
  std::optional<Color> color;
  bool suggestion = false;
  bool applied = false;
  bool rejected = false;
  std::optional<json::Document> icon;
  json::Document extra;
};

struct IAreaGraphEdge {
  std::string source;
  std::string target;
  double weight = 0;
  std::optional<bool> suggestion;
  json::Document extra;
};

struct IAreaGraph {
  std::vector<IAreaGraphNode> nodes;
  std::vector<IAreaGraphEdge> edges;
  json::Document extra;
};

Result<IAreaGraph> areaGraphFromJson(const json::Value& value);
void writeAreaGraph(json::Writer& w, const IAreaGraph& graph);

// The parts of the graph's JSON, shared by every writer of a graph (the
// record above, and the graph built from a mind's records without making
// records first), so the two shapes cannot drift apart.

// One vertex as an object.
void writeAreaGraphNode(json::Writer& w, const IAreaGraphNode& node);
// A vertex's state members (inside its object): suggestion, applied, rejected.
void writeAreaGraphNodeState(json::Writer& w, bool suggestion, bool applied, bool rejected);
// One edge as an object: `suggestion` only when it has a value; the members
// of `extra` (an object, or null for none) after the others.
void writeAreaGraphEdge(json::Writer& w, std::string_view source, std::string_view target,
                        double weight, std::optional<bool> suggestion,
                        const json::Value* extra = nullptr);
// The members of `extra` (an object; anything else writes nothing).
void writeAreaGraphExtra(json::Writer& w, const json::Value& extra);

// The object {"nodes": [...], "edges": [...], extra members}: `nodes()` and
// `edges()` write the entries of the two lists; `extra` may be null.
template <typename WriteNodes, typename WriteEdges>
void writeAreaGraphObject(json::Writer& w, WriteNodes nodes, WriteEdges edges,
                          const json::Value* extra) {
  w.StartObject();
  w.Key("nodes");
  w.StartArray();
  nodes();
  w.EndArray();
  w.Key("edges");
  w.StartArray();
  edges();
  w.EndArray();
  if (extra) writeAreaGraphExtra(w, *extra);
  w.EndObject();
}

// The pseudo-area's vertex with `nodeCount` nodes.
IAreaGraphNode uncategorizedAreaNode(double nodeCount);

}  // namespace corvexa
