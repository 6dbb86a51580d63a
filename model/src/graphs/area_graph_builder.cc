/*
 * Builds a graph whose vertices are areas and whose edges join areas that share items, weighted by
 * the number of shared items. generateAreaGraph finds the items that belong to no area, gathers
 * the memberships of each area, regroups them by item to count shared pairs, and last links a
 * pseudo-area to the areas suggested for its items. The result is either streamed as JSON by
 * writeAreaGraph or copied into records by areaGraphRecord. Vertices point at the input's area
 * records, so the input must outlive the graph until then. SvgIconResolver stands apart and turns
 * icon names into drawings.
 */
#include "corvexa/model/graphs/area_graph_builder.h"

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
  // On false, out keeps its value. generateAreaGraph relies on this: an area without a string id
  // keeps the empty view it started with.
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

// One membership read in a single pass over its members.
struct MappingView {
  std::string_view areaId;
  std::string_view nodeId;
  // Kept apart from nodeId because an empty string is an id like any other.
  bool hasNodeId = false;
  uint8_t state = 0;
  // Compares the whole state instead of testing a bit: a rejected suggestion has state 2 | 4 = 6
  // and is not pending.
  bool pending() const { return state == kOpenSuggestion; }
};

// The value must be an object. Applied beats suggestion, so kApplied and kOpenSuggestion are never
// set together, while kRejected can join either. Flags that are missing or not booleans count as
// false, which can leave the state 0.
MappingView readMapping(const json::Value& m) {
  MappingView v;
  bool applied = false, suggestion = false, rejected = false;
  for (auto it = m.MemberBegin(); it != m.MemberEnd(); ++it) {
    std::string_view name(it->name.GetString(), it->name.GetStringLength());
    const json::Value& value = it->value;
    // Told apart by length first: most members are none of these.
    switch (name.size()) {
      case 7:
        if (name == "applied") applied = value.IsBool() && value.GetBool();
        break;
      case 10:
        if (name == "suggestion") suggestion = value.IsBool() && value.GetBool();
        break;
      case 8:
        if (name == "rejected") rejected = value.IsBool() && value.GetBool();
        break;
      case 6:
        if (!value.IsString()) break;
        if (name == "nodeId") {
          v.nodeId = stringView(value);
          v.hasNodeId = true;
        } else if (name == "areaId") {
          v.areaId = stringView(value);
        }
        break;
      default:
        break;
    }
  }
  if (applied) v.state |= kApplied;
  if (suggestion && !applied) v.state |= kOpenSuggestion;
  if (rejected) v.state |= kRejected;
  return v;
}

// Dense numbers for ids, in order of first sight: an open-addressing table
// of views into the input.
class Interner {
 public:
  // The capacity is a power of two, so that a mask can stand in for the remainder, and at least
  // twice the expected count: 100 ids get 256 slots.
  explicit Interner(size_t expected) {
    size_t cap = 16;
    while (cap < expected * 2) cap <<= 1;
    slots_.assign(cap, kEmpty);
    keys_.reserve(expected);
  }
  // Returns the number of the id, giving a new id the next free one. Callers spot a new id by
  // comparing the result with the length of an array they grow in step. The text behind the id
  // must outlive the table, which keeps only the view.
  uint32_t intern(std::string_view id) {
    // Grows before the table is more than half full, so the probe below can count on meeting an
    // empty slot.
    if (keys_.size() * 2 >= slots_.size()) grow();
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash(id) & mask;; i = (i + 1) & mask) {
      uint32_t k = slots_[i];
      if (k == kEmpty) {
        slots_[i] = static_cast<uint32_t>(keys_.size());
        keys_.push_back(id);
        return slots_[i];
      }
      if (keys_[k] == id) return k;
    }
  }
  size_t size() const { return keys_.size(); }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;
  static uint64_t hash(std::string_view s) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a, then mixed
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    return h ^ (h >> 32);
  }
  // Doubles the slots and places each key again. Numbers stay as they were, since they are
  // positions in keys_, and no keys are compared because they are all distinct.
  void grow() {
    std::vector<uint32_t> old(slots_.size() * 2, kEmpty);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (uint32_t k = 0; k < keys_.size(); ++k) {
      size_t i = hash(keys_[k]) & mask;
      while (slots_[i] != kEmpty) i = (i + 1) & mask;
      slots_[i] = k;
    }
  }
  // Each slot holds a position in keys_ or kEmpty.
  std::vector<uint32_t> slots_;
  std::vector<std::string_view> keys_;
};

// The same key for both directions: (5, 2) and (2, 5) both give 2 in the high half and 5 in the
// low half.
uint64_t pairKey(uint32_t a, uint32_t b) {
  if (a > b) std::swap(a, b);
  return (static_cast<uint64_t>(a) << 32) | b;
}

// Collects edges. When two edges may share their pair of ends (ids that
// repeat), they are merged: weights added, a suggestion only when both are.
class EdgeList {
 public:
  // With mayRepeat false the index is never filled and each edge is simply appended, so the caller
  // must know that no pair comes twice. The list is held by reference and must outlive this
  // object.
  EdgeList(std::vector<GeneratedAreaGraph::Edge>& out, bool mayRepeat)
      : out_(out), mayRepeat_(mayRepeat) {}
  void add(uint32_t sourceId, uint32_t targetId, std::string_view source, std::string_view target,
           double weight, bool suggestion) {
    if (!mayRepeat_) {
      out_.push_back({source, target, weight, suggestion});
      return;
    }
    // The position stored is that of the edge about to be appended. Positions stay valid when the
    // vector reallocates, which pointers to edges would not.
    auto [it, added] =
        index_.emplace(pairKey(sourceId, targetId), static_cast<uint32_t>(out_.size()));
    if (added) {
      out_.push_back({source, target, weight, suggestion});
      return;
    }
    // The merged edge keeps the direction of the first one, even if the later one ran the other
    // way.
    auto& e = out_[it->second];
    e.weight += weight;
    e.suggestion = e.suggestion && suggestion;
  }

 private:
  std::vector<GeneratedAreaGraph::Edge>& out_;
  bool mayRepeat_;
  std::unordered_map<uint64_t, uint32_t> index_;
};

}  // namespace

// Input that is not an array counts as an empty one. Entries of areas that are not objects get no
// vertex but keep their index, so the per-area arrays below line up with the input.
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
        // An entry that is not an object also takes the item off the list. Step 4 depends on this
        // when it calls readMapping on these memberships without checking them.
        if (!m.IsObject() || !readMapping(m).pending()) {
          inNoArea = false;
          break;
        }
      }
    }
    if (inNoArea) uncategorized.push_back(&node);
  }
  g.uncategorizedCount = static_cast<double>(uncategorized.size());

  // 2. Vertices, and the memberships of every area by item, in area order.
  // An area that names one item twice keeps its last membership of it.
  struct Slot {
    uint32_t item;
    uint8_t state;
  };
  // Memberships of area i lie in slots from areaStart[i] up to areaStart[i + 1].
  std::vector<Slot> slots;
  std::vector<uint32_t> areaStart(areaCount + 1, 0);
  Interner items(nodes.Size() + 16);
  std::vector<uint32_t> lastArea;  // per item: the last area seen + 1
  // Per item: the slot of its newest membership, to be read only when lastArea names the current
  // area.
  std::vector<uint32_t> lastSlot;
  g.nodes.reserve(areaCount + 1);
  for (uint32_t i = 0; i < areaCount; ++i) {
    // Set before anything can skip the area, so that a skipped area gets an empty range.
    areaStart[i] = static_cast<uint32_t>(slots.size());
    const json::Value& area = areas[i];
    if (!area.IsObject()) continue;
    const json::Value* ms = listMember(area, "nodeMappings");
    // Only a suggestion that was rejected is hidden; an area that is rejected but no suggestion
    // still gets its vertex.
    const bool shown = !(json::getBool(area, "suggestion") && json::getBool(area, "rejected"));
    if (shown) {
      GeneratedAreaGraph::Vertex v;
      v.area = &area;
      // Tells an area without a membership list, whose count writeAreaGraph leaves out, from one
      // with a count of 0.
      v.hasNodeCount = ms != nullptr;
      g.nodes.push_back(v);
    }
    if (!ms) continue;
    for (const auto& m : ms->GetArray()) {
      if (!m.IsObject()) continue;
      MappingView view = readMapping(m);
      // Counts memberships, not distinct items: this runs before repeats are merged and before
      // those without a nodeId are skipped.
      if (shown && (view.state & kApplied)) ++g.nodes.back().nodeCount;
      if (!view.hasNodeId) continue;
      const uint32_t item = items.intern(view.nodeId);
      // True just when intern has handed out a new number, so both arrays grow by one entry per
      // item.
      if (item == lastArea.size()) {
        lastArea.push_back(0);
        lastSlot.push_back(0);
      }
      // The + 1 keeps area 0 apart from the initial 0, which means no area yet.
      if (lastArea[item] == i + 1) {
        slots[lastSlot[item]].state = view.state;
      } else {
        lastArea[item] = i + 1;
        lastSlot[item] = static_cast<uint32_t>(slots.size());
        slots.push_back({item, view.state});
      }
    }
  }
  areaStart[areaCount] = static_cast<uint32_t>(slots.size());
  // The pseudo-area comes last and leaves its area pointer null, by which the writers below
  // recognise it.
  if (!uncategorized.empty()) {
    GeneratedAreaGraph::Vertex v;
    v.hasNodeCount = true;
    v.nodeCount = g.uncategorizedCount;
    g.nodes.push_back(v);
  }

  // Ends are numbered by id; edges between the same two ids can only occur
  // when ids repeat (or an area is called "uncategorized").
  Interner ends(areaCount + 1);
  std::vector<uint32_t> areaEnd(areaCount);
  std::vector<std::string_view> areaId(areaCount);
  for (uint32_t i = 0; i < areaCount; ++i) {
    if (areas[i].IsObject()) stringMember(areas[i], "id", areaId[i]);
    // Areas without an id share the empty one. Ids x, y, x give the ends 0, 1, 0.
    areaEnd[i] = ends.intern(areaId[i]);
  }
  const std::string_view pseudo = kUncategorizedAreaId;
  bool idsRepeat = ends.size() < areaCount;
  const size_t distinct = ends.size();
  // If the count does not grow, an area already has this id, and edges of the pseudo-area could
  // meet edges of that area.
  ends.intern(pseudo);
  if (ends.size() == distinct) idsRepeat = true;  // an area is called "uncategorized"
  g.edges.reserve(slots.size() + 16);
  EdgeList edges(g.edges, idsRepeat);

  // 3. Area edges. Each item's memberships by area, in area order (a
  // counting sort of the slots, which are in area order).
  const size_t itemCount = items.size();
  // After the sums, item k has its entries from start[k] up to start[k + 1]: items with 2, 1 and 3
  // memberships give 0, 2, 3, 6.
  std::vector<uint32_t> start(itemCount + 1, 0);
  for (const Slot& s : slots) ++start[s.item + 1];
  for (size_t k = 0; k < itemCount; ++k) start[k + 1] += start[k];
  // The next free place of each item. It is a copy because step 3 still needs start unchanged to
  // know where an item ends.
  std::vector<uint32_t> fill(start.begin(), start.end() - 1);
  struct Entry {
    uint32_t area;
    uint8_t state;
  };
  std::vector<Entry> byItem(slots.size());
  std::vector<uint32_t> positionInItem(slots.size());
  for (uint32_t a = 0; a < areaCount; ++a) {
    for (uint32_t p = areaStart[a]; p < areaStart[a + 1]; ++p) {
      const Slot& s = slots[p];
      // Remembers where this membership lands, so the pair loop can begin right behind it.
      positionInItem[p] = fill[s.item];
      byItem[fill[s.item]++] = {a, s.state};
    }
  }
  // For each area a, the items it shares with each later area b: counted in
  // dense arrays, then emitted in b order, so edges come out in the order of
  // the pairs (a, b) without sorting.
  std::vector<uint32_t> appliedWith(areaCount, 0), suggestedWith(areaCount, 0);
  for (uint32_t a = 0; a < areaCount; ++a) {
    // If nothing is shared, lowest stays above highest and the emitting loop does not run.
    uint32_t lowest = areaCount, highest = 0;
    for (uint32_t p = areaStart[a]; p < areaStart[a + 1]; ++p) {
      const uint8_t sa = slots[p].state;
      const uint32_t item = slots[p].item;
      // Entries behind this one belong to later areas only, since an area holds an item once. So b
      // > a, and each pair is met once per shared item.
      for (uint32_t q = positionInItem[p] + 1; q < start[item + 1]; ++q) {
        const auto [b, sb] = byItem[q];
        const bool applied = (sa & kApplied) && (sb & kApplied);
        // Needs an open suggestion on at least one side, an applied or suggested membership on
        // both, and no rejection. States 1 and 2 or 2 and 2 count as suggested, 1 and 1 as
        // applied, 0 and 2 as neither. No item counts as both.
        const bool suggested = !((sa | sb) & kRejected) && ((sa | sb) & kOpenSuggestion) &&
                               (sa & (kApplied | kOpenSuggestion)) &&
                               (sb & (kApplied | kOpenSuggestion));
        if (!applied && !suggested) continue;
        appliedWith[b] += applied;
        suggestedWith[b] += suggested;
        lowest = std::min(lowest, b);
        highest = std::max(highest, b);
      }
    }
    for (uint32_t b = lowest; b <= highest && b < areaCount; ++b) {
      // One item applied in both areas makes the edge a firm one, and its weight then leaves the
      // suggestions out: 2 applied and 3 suggested give weight 2.
      if (appliedWith[b] > 0) {
        edges.add(areaEnd[a], areaEnd[b], areaId[a], areaId[b], appliedWith[b], false);
      } else if (suggestedWith[b] > 0) {
        edges.add(areaEnd[a], areaEnd[b], areaId[a], areaId[b], suggestedWith[b], true);
      }
      // Clears only the range this area touched, which spares a pass over the whole arrays for
      // each area.
      appliedWith[b] = suggestedWith[b] = 0;
    }
  }

  // 4. Edges from the pseudo-area to the areas its items are suggested for.
  if (!uncategorized.empty()) {
    const uint32_t pseudoEnd = ends.intern(pseudo);
    std::vector<std::pair<std::string_view, uint32_t>> counts;  // in order of first count
    Interner targets(16);
    for (const json::Value* node : uncategorized) {
      const json::Value* ms = listMember(*node, "areaMappings");
      if (!ms) continue;
      for (const auto& m : ms->GetArray()) {
        MappingView view = readMapping(m);
        if (view.state & kRejected) continue;
        const uint32_t t = targets.intern(view.areaId);
        // targets and counts grow together, so the number of a target is also its position in
        // counts.
        if (t == counts.size()) counts.push_back({view.areaId, 0});
        ++counts[t].second;
      }
    }
    for (const auto& [target, count] : counts) {
      // Each target appears once in counts, so these edges repeat no pair among themselves. A
      // target need not be the id of a given area; intern then numbers it here.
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

// Keeps views of the names and pointers to the definitions, so iconLibs must outlive the resolver
// unchanged. Definitions without a string name are left out.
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

// lower_bound stops at the first of several equal names, which thanks to the stable sort is the
// one listed first.
const json::Value* SvgIconResolver::find(std::string_view name) const {
  auto it = std::lower_bound(byName_.begin(), byName_.end(), name,
                             [](const auto& e, std::string_view n) { return e.first < n; });
  return it != byName_.end() && it->first == name ? it->second : nullptr;
}

// The definition's "path" is written under the key "d". Members that are missing are left out, and
// a missing path list becomes an empty array.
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

// An icon that is not a string is written as it stands, null included. A name without a definition
// writes no key at all.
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
  // Straight from the area records, without making IAreaGraphNode copies of
  // them first: only the pseudo-area goes through a record.
  auto writeVertex = [&](const GeneratedAreaGraph::Vertex& v) {
    if (!v.area) return writeAreaGraphNode(w, uncategorizedAreaNode(v.nodeCount));
    const json::Value& area = *v.area;
    w.StartObject();
    w.Key("id");
    w.String(json::getString(area, "id"));
    w.Key("name");
    w.String(json::getString(area, "name"));
    if (v.hasNodeCount) {
      w.Key("nodeCount");
      w.Double(v.nodeCount);
    }
    // The colour as the record holds it, whatever it is.
    if (const json::Value* color = json::member(area, "color")) {
      w.Key("color");
      w.value(*color);
    }
    writeAreaGraphNodeState(w, json::getBool(area, "suggestion"), json::getBool(area, "applied"),
                            json::getBool(area, "rejected"));
    // The callback writes its own key, or nothing, into the object still open here; an empty
    // callback leaves the icon out.
    if (icon) icon(w, area);
    w.EndObject();
  };
  writeAreaGraphObject(
      w,
      [&] {
        for (const auto& v : g.nodes) writeVertex(v);
      },
      [&] {
        for (const auto& e : g.edges) {
          writeAreaGraphEdge(w, e.source, e.target, e.weight,
                             e.suggestion ? std::optional<bool>(true) : std::nullopt);
        }
      },
      nullptr);
}

// Copies everything out of the input, so the record can outlive it. Unlike writeAreaGraph, it
// passes the colour through colorFromName and ignores one that is not a string.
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
      // Assigned through the base class so that only the root value changes and the document keeps
      // the allocator the copy was made with.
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
