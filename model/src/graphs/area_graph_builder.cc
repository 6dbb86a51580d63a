#include "corvexa/model/area_graph_builder.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "corvexa/model/vocab/color.h"

namespace corvexa {
namespace {

std::string_view stringView(const json::Value& v) { return {v.GetString(), v.GetStringLength()}; }

// A string member as a view into the record, or nullopt.
bool stringMember(const json::Value& object, std::string_view name, std::string_view& out) {
  const json::Value* v = json::member(object, name);
  if (!v || !v->IsString()) return false;
  out = stringView(*v);
  return true;
}

const json::Value* listMember(const json::Value& object, std::string_view name) {
  const json::Value* v = json::member(object, name);
  return v && v->IsArray() ? v : nullptr;
}

// The state of one membership, as the graph reads it.
enum : uint8_t { kApplied = 1, kOpenSuggestion = 2, kRejected = 4 };

uint8_t mappingState(const json::Value& m) {
  uint8_t s = 0;
  const bool applied = json::getBool(m, "applied");
  if (applied) s |= kApplied;
  if (json::getBool(m, "suggestion") && !applied) s |= kOpenSuggestion;
  if (json::getBool(m, "rejected")) s |= kRejected;
  return s;
}

bool isPending(const json::Value& m) {
  return json::getBool(m, "suggestion") && !json::getBool(m, "applied") && !json::getBool(m, "rejected");
}

// Dense numbers for ids, in order of first sight. Views point into the input.
class Interner {
 public:
  explicit Interner(size_t expected) { ids_.reserve(expected); }
  uint32_t intern(std::string_view id) {
    auto [it, added] = ids_.emplace(id, static_cast<uint32_t>(ids_.size()));
    return it->second;
  }
  size_t size() const { return ids_.size(); }

 private:
  std::unordered_map<std::string_view, uint32_t> ids_;
};

uint64_t pairKey(uint32_t a, uint32_t b) {
  if (a > b) std::swap(a, b);
  return (static_cast<uint64_t>(a) << 32) | b;
}

// Collects edges, merging those with the same unordered pair of ends.
class EdgeList {
 public:
  EdgeList(std::vector<GeneratedAreaGraph::Edge>& out, size_t expected) : out_(out) {
    index_.reserve(expected);
    out_.reserve(expected);
  }
  void add(uint32_t sourceId, uint32_t targetId, std::string_view source, std::string_view target,
           double weight, bool suggestion) {
    auto [it, added] = index_.emplace(pairKey(sourceId, targetId), static_cast<uint32_t>(out_.size()));
    if (added) {
      out_.push_back({source, target, weight, suggestion});
      return;
    }
    auto& e = out_[it->second];
    e.weight += weight;
    e.suggestion = e.suggestion && suggestion;
  }

 private:
  std::vector<GeneratedAreaGraph::Edge>& out_;
  std::unordered_map<uint64_t, uint32_t> index_;
};

}  // namespace

GeneratedAreaGraph generateAreaGraph(const json::Value& areasIn, const json::Value& nodesIn) {
  static const json::Value kEmpty(rapidjson::kArrayType);
  const json::Value& areas = areasIn.IsArray() ? areasIn : kEmpty;
  const json::Value& nodes = nodesIn.IsArray() ? nodesIn : kEmpty;
  const uint32_t areaCount = areas.Size();
  GeneratedAreaGraph g;

  // 1. Uncategorized items: no memberships, or only pending suggestions.
  std::vector<const json::Value*> uncategorized;
  for (const auto& node : nodes.GetArray()) {
    if (!node.IsObject()) continue;
    const json::Value* ms = listMember(node, "areaMappings");
    bool inNoArea = true;
    if (ms) {
      for (const auto& m : ms->GetArray()) {
        if (!m.IsObject() || !isPending(m)) {
          inNoArea = false;
          break;
        }
      }
    }
    if (inNoArea) uncategorized.push_back(&node);
  }
  g.uncategorizedCount = static_cast<double>(uncategorized.size());

  // 2. Vertices, and the memberships of every area by item. An area that
  // names one item twice keeps its last membership of it.
  struct Slot {
    uint32_t item;
    uint32_t area;
    uint8_t state;
  };
  std::vector<Slot> slots;
  Interner items(nodes.Size() + 16);
  std::vector<uint32_t> lastArea;  // per item: the last area seen + 1
  std::vector<uint32_t> lastSlot;
  g.nodes.reserve(areaCount + 1);
  for (uint32_t i = 0; i < areaCount; ++i) {
    const json::Value& area = areas[i];
    if (!area.IsObject()) continue;
    const json::Value* ms = listMember(area, "nodeMappings");
    if (!(json::getBool(area, "suggestion") && json::getBool(area, "rejected"))) {
      GeneratedAreaGraph::Vertex v;
      v.area = &area;
      if (ms) {
        v.hasNodeCount = true;
        for (const auto& m : ms->GetArray()) {
          if (m.IsObject() && json::getBool(m, "applied")) ++v.nodeCount;
        }
      }
      g.nodes.push_back(v);
    }
    if (!ms) continue;
    for (const auto& m : ms->GetArray()) {
      std::string_view nodeId;
      if (!m.IsObject() || !stringMember(m, "nodeId", nodeId)) continue;
      const uint32_t item = items.intern(nodeId);
      if (item == lastArea.size()) {
        lastArea.push_back(0);
        lastSlot.push_back(0);
      }
      const uint8_t state = mappingState(m);
      if (lastArea[item] == i + 1) {
        slots[lastSlot[item]].state = state;
      } else {
        lastArea[item] = i + 1;
        lastSlot[item] = static_cast<uint32_t>(slots.size());
        slots.push_back({item, i, state});
      }
    }
  }
  if (!uncategorized.empty()) {
    GeneratedAreaGraph::Vertex v;
    v.hasNodeCount = true;
    v.nodeCount = g.uncategorizedCount;
    g.nodes.push_back(v);
  }

  // 3. Area edges. Each item's areas, in list order (slots are in area
  // order, so a counting sort by item keeps that order).
  const size_t itemCount = items.size();
  std::vector<uint32_t> start(itemCount + 1, 0);
  for (const Slot& s : slots) ++start[s.item + 1];
  for (size_t k = 0; k < itemCount; ++k) start[k + 1] += start[k];
  std::vector<uint32_t> fill(start.begin(), start.end() - 1);
  std::vector<std::pair<uint32_t, uint8_t>> byItem(slots.size());
  for (const Slot& s : slots) byItem[fill[s.item]++] = {s.area, s.state};

  // Per pair of area positions: shared applied items, shared suggested items.
  struct PairCount {
    uint64_t key;  // first area << 32 | second area
    uint32_t applied;
    uint32_t suggested;
  };
  std::vector<PairCount> pairs;
  std::unordered_map<uint64_t, uint32_t> pairIndex;
  pairs.reserve(slots.size());
  pairIndex.reserve(slots.size());
  for (size_t k = 0; k < itemCount; ++k) {
    for (uint32_t p = start[k]; p < start[k + 1]; ++p) {
      const auto [a, sa] = byItem[p];
      for (uint32_t q = p + 1; q < start[k + 1]; ++q) {
        const auto [b, sb] = byItem[q];
        const bool applied = (sa & kApplied) && (sb & kApplied);
        const bool suggested = !((sa | sb) & kRejected) && ((sa | sb) & kOpenSuggestion) &&
                               (sa & (kApplied | kOpenSuggestion)) && (sb & (kApplied | kOpenSuggestion));
        if (!applied && !suggested) continue;
        const uint64_t key = (static_cast<uint64_t>(a) << 32) | b;
        auto [it, added] = pairIndex.emplace(key, static_cast<uint32_t>(pairs.size()));
        if (added) pairs.push_back({key, 0, 0});
        PairCount& c = pairs[it->second];
        c.applied += applied;
        c.suggested += suggested;
      }
    }
  }
  std::sort(pairs.begin(), pairs.end(), [](const PairCount& x, const PairCount& y) { return x.key < y.key; });

  // Ends are numbered by id so that edges between the same two ids merge.
  Interner ends(areaCount + 1);
  std::vector<uint32_t> areaEnd(areaCount);
  std::vector<std::string_view> areaId(areaCount);
  for (uint32_t i = 0; i < areaCount; ++i) {
    if (areas[i].IsObject()) stringMember(areas[i], "id", areaId[i]);
    areaEnd[i] = ends.intern(areaId[i]);
  }
  EdgeList edges(g.edges, pairs.size() + 8);
  for (const PairCount& c : pairs) {
    const uint32_t a = static_cast<uint32_t>(c.key >> 32), b = static_cast<uint32_t>(c.key);
    if (c.applied > 0) {
      edges.add(areaEnd[a], areaEnd[b], areaId[a], areaId[b], c.applied, false);
    } else {
      edges.add(areaEnd[a], areaEnd[b], areaId[a], areaId[b], c.suggested, true);
    }
  }

  // 4. Edges from the pseudo-area to the areas its items are suggested for.
  if (!uncategorized.empty()) {
    const std::string_view pseudo = kUncategorizedAreaId;
    const uint32_t pseudoEnd = ends.intern(pseudo);
    std::vector<std::pair<std::string_view, uint32_t>> counts;  // in order of first count
    std::unordered_map<std::string_view, size_t> countIndex;
    for (const json::Value* node : uncategorized) {
      const json::Value* ms = listMember(*node, "areaMappings");
      if (!ms) continue;
      for (const auto& m : ms->GetArray()) {
        if (json::getBool(m, "rejected")) continue;
        std::string_view target;
        stringMember(m, "areaId", target);
        auto [it, added] = countIndex.emplace(target, counts.size());
        if (added) counts.push_back({target, 0});
        ++counts[it->second].second;
      }
    }
    for (const auto& [target, count] : counts) {
      edges.add(pseudoEnd, ends.intern(target), pseudo, target, count, true);
    }
  }
  return g;
}

void writeIconAsGiven(json::Writer& w, const json::Value& area) {
  const json::Value* icon = json::member(area, "icon");
  if (!icon) return;
  w.Key("icon");
  w.value(*icon);
}

SvgIconResolver::SvgIconResolver(const json::Value& iconLibs) {
  if (!iconLibs.IsArray()) return;
  byName_.reserve(iconLibs.Size());
  for (const auto& def : iconLibs.GetArray()) {
    std::string_view name;
    if (def.IsObject() && stringMember(def, "name", name)) byName_.push_back({name, &def});
  }
  // Stable, so that among equal names the first definition comes first.
  std::stable_sort(byName_.begin(), byName_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}

const json::Value* SvgIconResolver::find(std::string_view name) const {
  auto it = std::lower_bound(byName_.begin(), byName_.end(), name,
                             [](const auto& e, std::string_view n) { return e.first < n; });
  return it != byName_.end() && it->first == name ? it->second : nullptr;
}

void SvgIconResolver::writeDrawing(json::Writer& w, const json::Value& def) {
  w.StartObject();
  w.Key("paths");
  w.StartArray();
  if (const json::Value* paths = listMember(def, "paths")) {
    for (const auto& p : paths->GetArray()) {
      w.StartObject();
      if (const json::Value* fill = json::member(p, "fill")) {
        w.Key("fill");
        w.value(*fill);
      }
      if (const json::Value* d = json::member(p, "path")) {
        w.Key("d");
        w.value(*d);
      }
      w.EndObject();
    }
  }
  w.EndArray();
  if (const json::Value* viewBox = json::member(def, "viewBox")) {
    w.Key("viewBox");
    w.value(*viewBox);
  }
  w.EndObject();
}

void SvgIconResolver::writeIcon(json::Writer& w, const json::Value& record) const {
  const json::Value* icon = json::member(record, "icon");
  if (!icon) return;
  if (!icon->IsString()) {
    w.Key("icon");
    w.value(*icon);
    return;
  }
  const json::Value* def = find(stringView(*icon));
  if (!def) return;
  w.Key("icon");
  writeDrawing(w, *def);
}

void writeAreaGraph(json::Writer& w, const GeneratedAreaGraph& g, const AreaIconWriter& icon) {
  w.StartObject();
  w.Key("nodes");
  w.StartArray();
  for (const auto& v : g.nodes) {
    w.StartObject();
    if (!v.area) {
      w.Key("id");
      w.String(kUncategorizedAreaId);
      w.Key("name");
      w.String(kUncategorizedAreaName);
      w.Key("nodeCount");
      w.Double(v.nodeCount);
      w.Key("color");
      w.String(colorName(kUncategorizedAreaColor));
      w.Key("suggestion");
      w.Bool(false);
      w.Key("applied");
      w.Bool(false);
      w.Key("rejected");
      w.Bool(false);
      w.EndObject();
      continue;
    }
    const json::Value& area = *v.area;
    w.Key("id");
    w.String(json::getString(area, "id"));
    w.Key("name");
    w.String(json::getString(area, "name"));
    if (v.hasNodeCount) {
      w.Key("nodeCount");
      w.Double(v.nodeCount);
    }
    if (const json::Value* color = json::member(area, "color")) {
      w.Key("color");
      w.value(*color);
    }
    w.Key("suggestion");
    w.Bool(json::getBool(area, "suggestion"));
    w.Key("applied");
    w.Bool(json::getBool(area, "applied"));
    w.Key("rejected");
    w.Bool(json::getBool(area, "rejected"));
    if (icon) icon(w, area);
    w.EndObject();
  }
  w.EndArray();
  w.Key("edges");
  w.StartArray();
  for (const auto& e : g.edges) {
    w.StartObject();
    w.Key("source");
    w.String(e.source);
    w.Key("target");
    w.String(e.target);
    w.Key("weight");
    w.Double(e.weight);
    if (e.suggestion) {
      w.Key("suggestion");
      w.Bool(true);
    }
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
}

IAreaGraph areaGraphRecord(const GeneratedAreaGraph& g) {
  IAreaGraph out;
  out.nodes.reserve(g.nodes.size());
  for (const auto& v : g.nodes) {
    if (!v.area) {
      out.nodes.push_back(uncategorizedAreaNode(v.nodeCount));
      continue;
    }
    const json::Value& area = *v.area;
    IAreaGraphNode n;
    n.extra.SetObject();
    n.id = json::getString(area, "id");
    n.name = json::getString(area, "name");
    n.nodeCount = v.nodeCount;
    if (const json::Value* c = json::member(area, "color"); c && c->IsString()) {
      n.color = colorFromName(stringView(*c));
    }
    n.suggestion = json::getBool(area, "suggestion");
    n.applied = json::getBool(area, "applied");
    n.rejected = json::getBool(area, "rejected");
    if (const json::Value* icon = json::member(area, "icon")) {
      n.icon.emplace();
      static_cast<json::Value&>(*n.icon) = json::deepCopy(*icon, n.icon->GetAllocator());
    }
    out.nodes.push_back(std::move(n));
  }
  out.edges.reserve(g.edges.size());
  for (const auto& e : g.edges) {
    IAreaGraphEdge edge;
    edge.extra.SetObject();
    edge.source = std::string(e.source);
    edge.target = std::string(e.target);
    edge.weight = e.weight;
    if (e.suggestion) edge.suggestion = true;
    out.edges.push_back(std::move(edge));
  }
  return out;
}

}  // namespace corvexa
