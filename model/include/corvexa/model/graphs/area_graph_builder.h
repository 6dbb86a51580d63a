// The area graph built from a mind's records: one vertex per area with the
// number of its items in force, one weighted edge between two areas for the
// items they share, and the pseudo-area "uncategorized" for items in no area.
// The engine builds it after every local change of areas or memberships, and
// the server answers its graph read with the same function, so the two agree.
//
// Rules:
//   - Uncategorized items: items without memberships (`areaMappings` missing
//     or empty), or whose memberships are all pending suggestions
//     (`suggestion`, neither `applied` nor `rejected`). U is their number.
//   - Vertices: every area except those both suggested and rejected, in list
//     order, with `nodeCount` the number of its own memberships (`nodeMappings`)
//     that are applied (absent when it has no membership list); then, when
//     U > 0, the pseudo-area (gray, "Uncategorized", U items).
//   - Area edges: for every pair of areas (rejected ones included; first
//     before second in list order), over the areas' own membership lists:
//     the items with an applied membership in both give an edge of that
//     weight; without such items, the items with a membership in both where
//     neither is rejected and each is an unapplied suggestion or applied, at
//     least one being an unapplied suggestion, give a suggestion edge.
//   - Uncategorized edges, when U > 0: each area named by a membership (not
//     rejected) of an uncategorized item gets a suggestion edge from
//     "uncategorized" weighing how many such memberships name it, in order of
//     first mention.
//   - One edge per unordered pair of ends: a second edge for the same pair
//     adds its weight to the first, and the merged edge is a suggestion only
//     when both are. Edges are listed in order of first insertion.
//
// An area that holds one item twice counts it once, by its last membership.
//
// Cost: linear in areas + items + memberships, plus, per item, the square of
// the number of areas it shares (pairs are accumulated per item rather than by
// comparing every pair of areas).
//
// Pure; the result refers to the given JSON (ids, area records), which must
// outlive it. Safe from any thread for distinct inputs.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "corvexa/model/json/json.h"
#include "corvexa/model/records/area_graph.h"

namespace corvexa {

struct GeneratedAreaGraph {
  struct Vertex {
    const json::Value* area = nullptr;  // null: the pseudo-area
    bool hasNodeCount = false;
    double nodeCount = 0;
  };
  struct Edge {
    std::string_view source;
    std::string_view target;
    double weight = 0;
    bool suggestion = false;
  };
  std::vector<Vertex> nodes;
  std::vector<Edge> edges;
  double uncategorizedCount = 0;
};

// Builds the graph of `areas` (IArea records with their `nodeMappings`) and
// `nodes` (INode records with their `areaMappings`), both JSON lists as the
// store or the server holds them. Anything that is not a list counts as an
// empty list; entries that are not objects and members of the wrong type
// are read as absent.
GeneratedAreaGraph generateAreaGraph(const json::Value& areas, const json::Value& nodes);

// Writes the `icon` member of one vertex (key and value), or nothing; given
// the area record. The pseudo-area has no icon.
using AreaIconWriter = std::function<void(json::Writer& w, const json::Value& area)>;

// The area's `icon` member as it is (an icon name, null, or absent): the
// server's form.
void writeIconAsGiven(json::Writer& w, const json::Value& area);

// Resolves icon names to drawings from a mind's icon definitions
// (IKnowledgeBaseIconLib list): the first definition whose `name` equals the
// record's `icon` text, as { paths: [{fill, d}], viewBox }; no such
// definition means no icon. A record whose `icon` is not a text keeps its
// own value (null, a drawing) as it is. `iconLibs` must outlive the resolver.
class SvgIconResolver {
 public:
  explicit SvgIconResolver(const json::Value& iconLibs);
  // The definition named `name`, or null.
  const json::Value* find(std::string_view name) const;
  // Writes the drawing of `record`'s icon as the member `icon`, or nothing.
  void writeIcon(json::Writer& w, const json::Value& record) const;
  // Writes a definition as a drawing (no key).
  static void writeDrawing(json::Writer& w, const json::Value& definition);

 private:
  std::vector<std::pair<std::string_view, const json::Value*>> byName_;  // sorted, first wins
};

// Writes the graph as an IAreaGraph JSON object.
void writeAreaGraph(json::Writer& w, const GeneratedAreaGraph& graph, const AreaIconWriter& icon);

// The graph as a record, icons as given (icon names).
IAreaGraph areaGraphRecord(const GeneratedAreaGraph& graph);

}  // namespace corvexa
