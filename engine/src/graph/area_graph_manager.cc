/*
 * Turns the area graph and the membership records, held as JSON, into the vertices and relations
 * that a map draws, and answers which items belong to which areas. Memberships are first reduced
 * to the applied ones and indexed both ways; the map of areas and the item lists rest on that
 * index. The map around the uncategorised vertex uses the graph's edges alone. Nothing is
 * remembered between calls, and results made of pointers refer to the caller's JSON, which must
 * outlive them.
 */
#include "corvexa/engine/graph/area_graph_manager.h"

#include <cstdlib>
#include <map>

#include "corvexa/model/time/timestamp.h"

namespace corvexa::graph {
namespace {

// Reserved id of the vertex that stands for items without an area. It has no area record, so
// several functions below treat it apart.
constexpr char kUncategorized[] = "uncategorized";

// The static empty array allows a reference to be returned when the member is missing or no list,
// so callers can loop without a check.
const json::Value& listOf(const json::Value& v, std::string_view name) {
  static const json::Value kEmpty(rapidjson::kArrayType);
  const json::Value* m = json::member(v, name);
  return m && m->IsArray() ? *m : kEmpty;
}

const json::Value& asList(const json::Value& v) {
  static const json::Value kEmpty(rapidjson::kArrayType);
  return v.IsArray() ? v : kEmpty;
}

// Keeps a missing value apart from an empty string, so that the writer can leave the key out
// altogether.
std::optional<std::string> optionalString(const json::Value& v, std::string_view name) {
  const json::Value* m = json::member(v, name);
  if (!m || !m->IsString()) return std::nullopt;
  return std::string(m->GetString(), m->GetStringLength());
}

}  // namespace

// "2024-03-01T10:00:00.000Z", or an offset in place of the Z.
double recordTimeMs(const json::Value& record, std::string_view name) {
  // Gives milliseconds. A number is taken as it stands, while a missing or unreadable value gives
  // 0, the same as the epoch itself.
  const json::Value* v = json::member(record, name);
  if (!v) return 0;
  if (v->IsNumber()) return v->GetDouble();
  if (!v->IsString()) return 0;
  std::string_view s(v->GetString(), v->GetStringLength());
  auto digits = [&s](size_t at, size_t n, int& out) {
    // The bounds are checked before any character is read, so the calls below may ask for
    // positions past the end of a short text.
    if (at + n > s.size()) return false;
    out = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      out = out * 10 + (s[i] - '0');
    }
    return true;
  };
  int y, mo, d, h = 0, mi = 0, sec = 0;
  // The order of the tests matters: the size has to be known to be at least 10 before s[4] and
  // s[7] are read.
  if (!digits(0, 4, y) || s.size() < 10 || s[4] != '-' || !digits(5, 2, mo) || s[7] != '-' ||
      !digits(8, 2, d)) {
    return 0;
  }
  double ms = 0;
  size_t at = 10;
  int offset = 0;
  if (at < s.size() && (s[at] == 'T' || s[at] == ' ')) {
    // A time must have hours, minutes and seconds; otherwise the whole value is given up, date
    // included. The characters between the numbers are stepped over without being looked at.
    if (!digits(at + 1, 2, h) || !digits(at + 4, 2, mi) || !digits(at + 7, 2, sec)) return 0;
    at += 9;
    if (at < s.size() && s[at] == '.') {
      // Each digit is worth a tenth of the one before, starting at 100 ms: ".25" gives 2 * 100 + 5
      // * 10 = 250. Digits past the third add fractions of a millisecond.
      double scale = 100;
      for (++at; at < s.size() && s[at] >= '0' && s[at] <= '9'; ++at, scale /= 10) {
        ms += (s[at] - '0') * scale;
      }
    }
    // The offset is kept in minutes with its sign: "+02:00" gives 120, "-05:30" gives -330.
    // Without one the time is read as UTC.
    if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
      int oh = 0, om = 0;
      if (digits(at + 1, 2, oh) && digits(at + 4, 2, om))
        offset = (s[at] == '-' ? -1 : 1) * (oh * 60 + om);
    }
  }
  const int64_t days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
  // The offset is subtracted to get back to UTC, so 10:00 at +02:00 counts as 08:00. The whole
  // seconds are summed as 64-bit integers before the change to double, because `days` is int64_t.
  return static_cast<double>(((days * 24 + h) * 60 + mi - offset) * 60 + sec) * 1000 + ms;
}

namespace {

bool applied(const json::Value& m) { return json::getBool(m, "applied"); }

// The same applied memberships seen from both sides. The sets make a repeated membership count
// once, which the tests for exactly one area depend on.
struct Membership {
  std::unordered_map<std::string, std::unordered_set<std::string>> areaToNodes;
  std::unordered_map<std::string, std::unordered_set<std::string>> nodeToAreas;
};

Membership membership(const std::vector<const json::Value*>& mappings) {
  Membership m;
  for (const json::Value* mapping : mappings) {
    // Pending and rejected suggestions must not count as belonging, or an item with one real area
    // would lose its exclusive place.
    if (!applied(*mapping)) continue;
    const std::string area = json::getString(*mapping, "areaId");
    const std::string node = json::getString(*mapping, "nodeId");
    m.areaToNodes[area].insert(node);
    m.nodeToAreas[node].insert(area);
  }
  return m;
}

// The pointers refer to the elements of `list` and are void once that array changes. A value that
// is no array gives none.
std::vector<const json::Value*> pointers(const json::Value& list) {
  std::vector<const json::Value*> out;
  for (const auto& v : asList(list).GetArray()) out.push_back(&v);
  return out;
}

Membership membership(const json::Value& mappings) { return membership(pointers(mappings)); }

// Area vertices are stamped with the current time rather than the record's own, unlike the item
// vertices built in addExclusive.
VizNodeInput areaVertex(const json::Value& graphNode, const json::Value& icons, int64_t nowMs) {
  VizNodeInput v;
  v.id = json::getString(graphNode, "id");
  v.name = json::getString(graphNode, "name");
  v.color = optionalString(graphNode, "color");
  v.icon = getSVGIcon(graphNode, icons);
  v.type = VizNodeType::kRectangle;
  v.updatedAt = static_cast<double>(nowMs);
  return v;
}

}  // namespace

const SvgIcon& lightningDefault() {
  static const SvgIcon kIcon{{{"none", "M11.6 1.5 3.9 11.6h5.6l-1.2 7.9 7.8-10.3h-5.7z"}},
                             std::string("0 0 20 21")};
  return kIcon;
}

// An icon may be stored in full as an object or as a name to look up in `icons`, where the first
// entry with that name wins. An unknown name gives no icon rather than a default.
std::optional<SvgIcon> getSVGIcon(const json::Value& record, const json::Value& icons) {
  const json::Value* icon = json::member(record, "icon");
  if (!icon) return std::nullopt;
  if (icon->IsObject()) return svgIconFromJson(*icon);
  if (!icon->IsString()) return std::nullopt;
  const std::string name(icon->GetString(), icon->GetStringLength());
  for (const auto& entry : asList(icons).GetArray()) {
    if (json::getString(entry, "name") != name) continue;
    SvgIcon out;
    for (const auto& p : listOf(entry, "paths").GetArray()) {
      out.paths.push_back({json::getString(p, "fill"), json::getString(p, "path")});
    }
    out.viewBox = optionalString(entry, "viewBox");
    return out;
  }
  return std::nullopt;
}

std::vector<const json::Value*> getAppliedAreaMappings(const json::Value& mappings) {
  std::vector<const json::Value*> out;
  for (const auto& m : asList(mappings).GetArray()) {
    if (applied(m)) out.push_back(&m);
  }
  return out;
}

std::unordered_map<std::string, std::unordered_set<std::string>> getAreaToNodesMap(
    const json::Value& mappings) {
  // Both directions are built and one is thrown away, so code that needs the two should index once
  // with membership().
  return membership(mappings).areaToNodes;
}

std::unordered_map<std::string, std::unordered_set<std::string>> getNodeToAreasMap(
    const json::Value& mappings) {
  return membership(mappings).nodeToAreas;
}

TransformedAreaGraph transformToVisualization(const json::Value& areaGraph,
                                              const json::Value& areaMappings,
                                              const json::Value& nodes, const json::Value& icons,
                                              const AreaGraphOptions& options, int64_t nowMs) {
  return transformToVisualization(areaGraph, pointers(areaMappings), pointers(nodes), icons,
                                  options, nowMs);
}

TransformedAreaGraph transformToVisualization(const json::Value& areaGraph,
                                              const std::vector<const json::Value*>& areaMappings,
                                              const std::vector<const json::Value*>& nodes,
                                              const json::Value& icons,
                                              const AreaGraphOptions& options, int64_t nowMs) {
  TransformedAreaGraph out;
  const json::Value& graphNodes = listOf(areaGraph, "nodes");
  const json::Value& edges = listOf(areaGraph, "edges");
  const Membership m = membership(areaMappings);

  // Areas joined by an edge that rests on memberships in force.
  std::unordered_map<std::string, std::unordered_set<std::string>> joined;
  for (const auto& e : edges.GetArray()) {
    if (json::getBool(e, "suggestion")) continue;
    const std::string s = json::getString(e, "source"), t = json::getString(e, "target");
    // Entered both ways, because an edge joins its areas whichever of them is the source.
    joined[s].insert(t);
    joined[t].insert(s);
  }
  auto connectedAreas = [&](const std::string& area) {
    std::vector<const json::Value*> list;
    auto it = joined.find(area);
    if (it == joined.end()) return list;
    // Walks the graph's nodes and not the set, to keep a steady order. A neighbour that has no
    // node in the graph is thereby left out.
    for (const auto& n : graphNodes.GetArray()) {
      const std::string id = json::getString(n, "id");
      if (id != area && id != kUncategorized && it->second.count(id)) list.push_back(&n);
    }
    return list;
  };
  // Items whose only area in force is `area`, in list order. They are
  // grouped by area in one pass over the items, so each area drawn costs
  // only its own items rather than a walk over all of them.
  std::unordered_map<std::string, std::vector<std::pair<std::string, const json::Value*>>>
      exclusiveByArea;
  for (const json::Value* n : nodes) {
    std::string id = json::getString(*n, "id");
    auto areas = m.nodeToAreas.find(id);
    // Exactly one area in force: items without any and items shared between areas are both passed
    // over.
    if (areas == m.nodeToAreas.end() || areas->second.size() != 1) continue;
    exclusiveByArea[*areas->second.begin()].emplace_back(std::move(id), n);
  }
  // Adds up to `limit` items of one area, each with a relation to it. An item sits in a single
  // group, so drawing several areas does not draw it twice.
  auto addExclusive = [&](const json::Value& areaNode, size_t limit) {
    const std::string area = json::getString(areaNode, "id");
    auto group = exclusiveByArea.find(area);
    if (group == exclusiveByArea.end()) return;
    size_t added = 0;
    for (const auto& [id, item] : group->second) {
      if (added >= limit) break;
      const json::Value& n = *item;
      VizNodeInput v;
      // The prefix keeps item vertices apart from area vertices; getExplorerClick strips it again
      // to build the item's path.
      v.id = "node-" + id;
      v.name = json::getString(n, "name");
      v.icon = getSVGIcon(n, icons);
      v.color = optionalString(areaNode, "color");
      v.type = VizNodeType::kCircle;
      v.updatedAt = recordTimeMs(n, "updatedAt");
      // Has to come before the next line, which moves `v` and its id away.
      out.relations.push_back({"rel-" + area + "-" + id, area, v.id});
      out.nodes.push_back(std::move(v));
      ++added;
    }
  };

  if (options.selectedAreaId) {
    const std::string& selected = *options.selectedAreaId;
    const json::Value* node = nullptr;
    for (const auto& n : graphNodes.GetArray()) {
      if (json::getString(n, "id") == selected) {
        node = &n;
        break;
      }
    }
    // A selected area that the graph does not hold gives an empty map.
    if (!node) return out;
    out.nodes.push_back(areaVertex(*node, icons, nowMs));
    if (options.showOnlyExclusive) {
      // Exclusive mode shows the area with all its own items, without limit and without
      // neighbours.
      addExclusive(*node, SIZE_MAX);
      return out;
    }
    const auto connected = connectedAreas(selected);
    for (const json::Value* c : connected) {
      out.nodes.push_back(areaVertex(*c, icons, nowMs));
      const std::string id = json::getString(*c, "id");
      // Relations run only from the selected area outwards; edges between two neighbours are not
      // drawn in this view.
      out.relations.push_back({"rel-" + selected + "-" + id, selected, id});
    }
    // The selected area's own items fill the map only when it has few neighbours, whereas the
    // neighbours' items are added below in either case.
    if (connected.size() < static_cast<size_t>(MIN_CONNECTED_AREAS)) {
      addExclusive(*node, MAX_EXCLUSIVE_NODES);
    }
    for (const json::Value* c : connected) addExclusive(*c, MAX_EXCLUSIVE_NODES);
    return out;
  }

  std::unordered_set<std::string> added;
  for (const auto& n : graphNodes.GetArray()) {
    const std::string id = json::getString(n, "id");
    if (id == kUncategorized) continue;
    out.nodes.push_back(areaVertex(n, icons, nowMs));
    added.insert(id);
    // Only sparsely joined areas show items here, which keeps a well-connected map from filling up
    // with circles.
    if (connectedAreas(id).size() < static_cast<size_t>(MIN_CONNECTED_AREAS)) {
      addExclusive(n, MAX_EXCLUSIVE_NODES);
    }
  }
  for (const auto& e : edges.GetArray()) {
    if (json::getBool(e, "suggestion")) continue;
    const std::string s = json::getString(e, "source"), t = json::getString(e, "target");
    // Both ends must have been drawn, or the relation would point at a missing vertex. This also
    // drops the edges of the uncategorised vertex, which is never put in `added`.
    if (added.count(s) && added.count(t)) out.relations.push_back({"rel-" + s + "-" + t, s, t});
  }
  return out;
}

TransformedAreaGraph transformToUncategorizedVisualization(const json::Value& areaGraph,
                                                           const json::Value& areas,
                                                           const json::Value& icons,
                                                           int64_t nowMs) {
  TransformedAreaGraph out;
  // Every area passed in is drawn, whatever its flags, so the caller decides which ones appear.
  for (const auto& a : asList(areas).GetArray()) {
    VizNodeInput v;
    v.id = json::getString(a, "id");
    v.name = json::getString(a, "name");
    v.color = optionalString(a, "color").value_or("accent");
    v.icon = getSVGIcon(a, icons);
    v.type = VizNodeType::kRectangle;
    v.updatedAt = recordTimeMs(a, "updatedAt");
    out.nodes.push_back(std::move(v));
  }
  // Added after the areas and even when there are none, so the map has its centre in each case.
  VizNodeInput u;
  u.id = kUncategorized;
  u.name = "Uncategorized";
  u.color = "gray";
  u.type = VizNodeType::kRectangle;
  u.updatedAt = static_cast<double>(nowMs);
  out.nodes.push_back(std::move(u));
  size_t index = 0;
  for (const auto& e : listOf(areaGraph, "edges").GetArray()) {
    const std::string s = json::getString(e, "source"), t = json::getString(e, "target");
    if (s == kUncategorized || t == kUncategorized) {
      out.relations.push_back({"rel" + std::to_string(index), s, t});
    }
    // Counts the skipped edges too, so an id tells the edge's place in the graph: if the first and
    // third edges touch the centre, they become rel0 and rel2.
    ++index;
  }
  return out;
}

std::vector<const json::Value*> getNodesByArea(const json::Value& nodes,
                                               const json::Value& areaMappings,
                                               const std::string& areaId, bool showOnlyExclusive) {
  std::vector<const json::Value*> out;
  // The index is built anew on each call, so asking for many areas in a loop repeats the whole
  // pass over the memberships.
  const Membership m = membership(areaMappings);
  for (const auto& n : asList(nodes).GetArray()) {
    auto areas = m.nodeToAreas.find(json::getString(n, "id"));
    if (areas == m.nodeToAreas.end() || !areas->second.count(areaId)) continue;
    // The area is known to be in the set by now, so a size of 1 means that it is the only one.
    if (showOnlyExclusive && areas->second.size() != 1) continue;
    out.push_back(&n);
  }
  return out;
}

std::vector<AreaVisualisationNode> getAreaVisualisationNodes(const json::Value& areas,
                                                             const json::Value& areaGraph,
                                                             const json::Value& icons) {
  std::vector<AreaVisualisationNode> out;
  if (!areaGraph.IsObject()) return out;
  std::unordered_map<std::string, const json::Value*> byId;
  for (const auto& a : asList(areas).GetArray()) byId.emplace(json::getString(a, "id"), &a);
  for (const auto& n : listOf(areaGraph, "nodes").GetArray()) {
    const std::string id = json::getString(n, "id");
    AreaVisualisationNode t;
    t.id = id;
    t.nodeCount = json::getNumber(n, "nodeCount");
    // Handled before the lookup, which would skip it for want of an area record; its name and
    // colour come from the graph node instead.
    if (id == kUncategorized) {
      t.name = json::getString(n, "name");
      t.color = json::getString(n, "color", "gray");
      t.line = "dotted";
      out.push_back(std::move(t));
      continue;
    }
    auto it = byId.find(id);
    // A graph node whose area is not in `areas` is left out rather than shown without a name.
    if (it == byId.end()) continue;
    const json::Value& area = *it->second;
    t.name = json::getString(area, "name");
    t.color = json::getString(area, "color", "accent");
    const bool suggested = json::getBool(area, "suggestion") && !json::getBool(area, "applied") &&
                           !json::getBool(area, "rejected");
    t.useSuggestionGradient = t.hasXButton = suggested;
    if (suggested) {
      // A pending suggestion shows the lightning in place of its own icon. Only the paths are
      // taken over; the view box is left unset.
      t.icon = SvgIcon{lightningDefault().paths, std::nullopt};
    } else {
      t.icon = getSVGIcon(area, icons);
    }
    out.push_back(std::move(t));
  }
  return out;
}

// A node that is not a suggestion is in force whatever its other flags say; a suggested one needs
// `applied` and no `rejected`.
bool isAppliedNode(const json::Value& node) {
  if (!json::getBool(node, "suggestion")) return true;
  return json::getBool(node, "applied") && !json::getBool(node, "rejected");
}

json::Document mergedAreaMappings(const json::Value& areas, const json::Value& nodes) {
  json::Document out;
  out.SetArray();
  // Maps each pair to its position in `out`, so a later membership replaces the earlier one in
  // place and the order of first appearance is kept.
  std::map<std::string, size_t> index;
  auto put = [&](const json::Value& m) {
    const std::string key = json::getString(m, "areaId") + "-" + json::getString(m, "nodeId");
    // Copied with the allocator of `out`, so the result owns its data and does not depend on the
    // areas and nodes passed in.
    json::Value copy = json::deepCopy(m, out.GetAllocator());
    auto it = index.find(key);
    if (it != index.end()) {
      // RapidJSON assignment moves the value, which leaves `copy` null; it is not used again.
      out[static_cast<rapidjson::SizeType>(it->second)] = copy;
    } else {
      index.emplace(key, out.Size());
      out.PushBack(copy, out.GetAllocator());
    }
  };
  for (const auto& a : asList(areas).GetArray()) {
    for (const auto& m : listOf(a, "nodeMappings").GetArray()) put(m);
  }
  // The nodes come second so that their own memberships overwrite those listed by the areas.
  for (const auto& n : asList(nodes).GetArray()) {
    if (!isAppliedNode(n)) continue;
    for (const auto& m : listOf(n, "areaMappings").GetArray()) put(m);
  }
  return out;
}

void writeTransformed(json::Writer& w, const TransformedAreaGraph& graph) {
  w.StartObject();
  w.Key("nodes");
  writeVizNodes(w, graph.nodes);
  w.Key("relations");
  w.StartArray();
  for (const auto& r : graph.relations) {
    w.StartObject();
    w.Key("id");
    w.String(r.id);
    w.Key("source");
    w.String(r.source);
    w.Key("target");
    w.String(r.target);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
}

void writeVizNodes(json::Writer& w, const std::vector<VizNodeInput>& nodes) {
  w.StartArray();
  for (const auto& n : nodes) {
    w.StartObject();
    w.Key("id");
    w.String(n.id);
    w.Key("name");
    w.String(n.name);
    // Colour, icon and thumbnail are left out when unset, not written as null, so readers have to
    // allow for missing keys.
    if (n.color) {
      w.Key("color");
      w.String(*n.color);
    }
    if (n.icon) {
      w.Key("icon");
      writeSvgIcon(w, *n.icon);
    }
    if (n.thumbnail) {
      w.Key("thumbnail");
      w.String(*n.thumbnail);
    }
    w.Key("type");
    // Written as the number behind the enum, so reordering VizNodeType would change what readers
    // of this JSON see.
    w.Int(static_cast<int>(n.type));
    w.Key("updatedAt");
    w.Double(n.updatedAt);
    w.EndObject();
  }
  w.EndArray();
}

}  // namespace corvexa::graph
