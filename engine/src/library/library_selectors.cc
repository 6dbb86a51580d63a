// The library's selectors: the overview's list (filtered, then sorted), the
// area tags of an item, the items with area hints, and the fit of a line of
// tags. They read the slices' values in place and keep what they derive while
// the slices' versions stay the same.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "corvexa/engine/library/library.h"
#include "corvexa/engine/store/json_slice.h"
#include "corvexa/engine/store/merge.h"
#include "corvexa/model/text/utf8.h"

namespace corvexa::engine {
namespace {

// Gives list() something to refer to when the store has no such list, so its callers can loop
// without a check.
const json::Value kEmptyList(rapidjson::kArrayType);

const json::Value& list(const Store& store, std::string_view slice, std::string_view name) {
  const auto* s = dynamic_cast<const JsonSlice*>(store.slice(slice));
  const json::Value* v = s ? s->get(name) : nullptr;
  return v && v->IsArray() ? *v : kEmptyList;
}

// The view points into the record and is valid no longer than the record itself. A missing or
// non-string member reads as empty.
std::string_view text(const json::Value& record, std::string_view name) {
  const json::Value* v = json::member(record, name);
  return v && v->IsString() ? std::string_view(v->GetString(), v->GetStringLength())
                            : std::string_view();
}

bool flag(const json::Value& record, std::string_view name) { return json::getBool(record, name); }

// A membership still waiting for a decision: suggested, and neither applied nor rejected.
bool isPending(const json::Value& m) {
  return flag(m, "suggestion") && !flag(m, "applied") && !flag(m, "rejected");
}

// An item that was never a suggestion counts whatever its other flags say; a suggested one counts
// once applied and not rejected.
bool isAppliedNode(const json::Value& n) {
  return !flag(n, "suggestion") || (flag(n, "applied") && !flag(n, "rejected"));
}

// The ids of a selector's answer (a JSON list of ids), in order.
std::vector<std::string> idsOf(const std::string& answer) {
  std::vector<std::string> ids;
  auto doc = json::parse(answer);
  // An answer that does not parse, or is not a list, counts as no ids.
  if (!doc.isOk() || !doc.value().IsArray()) return ids;
  ids.reserve(doc.value().Size());
  for (const auto& v : doc.value().GetArray()) ids.push_back(idText(&v));
  return ids;
}

// A value derived from some slices, rebuilt when one of their versions moves.
template <typename T>
class Memo {
 public:
  // The slices named must cover everything build reads; a change in an unnamed slice would leave
  // the old value in place. The key holds versions without names or the store, so one Memo should
  // serve one store and one fixed slice list.
  template <typename Build>
  const T& get(const Store& store, std::initializer_list<const char*> slices, Build build) {
    std::vector<uint64_t> key;
    for (const char* s : slices) key.push_back(store.version(s));
    if (!value_ || key != key_) {
      // The key is stored after the build, so if build throws, the old key stays and the next call
      // tries again.
      value_ = std::make_unique<T>(build());
      key_ = std::move(key);
    }
    return *value_;
  }

 private:
  std::vector<uint64_t> key_;
  std::unique_ptr<T> value_;
};

// Every membership by item: first those the areas hold, then the item's own,
// one per area (a later one replaces an earlier one in its place); and the
// areas by id.
struct TagIndex {
  // Keys and pointers refer to records inside the store, so the index is usable just as long as
  // the areas and nodes slices keep their versions. Memo rebuilds it when either moves.
  std::unordered_map<std::string_view, const json::Value*> areas;
  std::unordered_map<std::string_view, std::vector<std::pair<std::string_view, const json::Value*>>>
      byNode;
};

TagIndex buildTagIndex(const Store& store) {
  TagIndex index;
  const json::Value& areas = list(store, "areas", "areas");
  const json::Value& nodes = list(store, "nodes", "nodes");
  index.areas.reserve(areas.Size());
  // Adds one membership, or swaps the pointer of an existing entry for the same area. If area A
  // lists node 7 and node 7 also lists A, the node has one entry for A, pointing at its own
  // record, in the position the area's record had.
  auto put = [&](std::string_view nodeId, const json::Value& m) {
    if (!m.IsObject()) return;
    std::string_view areaId = text(m, "areaId");
    if (nodeId.empty() || areaId.empty()) return;
    auto& mine = index.byNode[nodeId];
    for (auto& [a, existing] : mine) {
      if (a == areaId) {
        existing = &m;
        return;
      }
    }
    mine.emplace_back(areaId, &m);
  };
  for (const auto& area : areas.GetArray()) {
    std::string_view id = text(area, "id");
    // emplace keeps the first area when two share an id.
    if (!id.empty()) index.areas.emplace(id, &area);
    if (const json::Value* ms = json::member(area, "nodeMappings"); ms && ms->IsArray()) {
      for (const auto& m : ms->GetArray()) put(text(m, "nodeId"), m);
    }
  }
  // Must follow the loop over the areas: the later record wins, and the item's own one should.
  for (const auto& node : nodes.GetArray()) {
    if (const json::Value* ms = json::member(node, "areaMappings"); ms && ms->IsArray()) {
      std::string_view id = text(node, "id");
      for (const auto& m : ms->GetArray()) put(id, m);
    }
  }
  return index;
}

struct Tag {
  const json::Value* area;
  bool pending;
  size_t length;
};

std::string writeTags(const TagIndex& index, std::string_view nodeId) {
  std::vector<Tag> tags;
  if (auto it = index.byNode.find(nodeId); it != index.byNode.end()) {
    for (const auto& [areaId, m] : it->second) {
      // Rejected memberships are left out; pending ones stay and are marked in the output.
      if (flag(*m, "rejected")) continue;
      auto area = index.areas.find(areaId);
      if (area == index.areas.end()) continue;  // an area that is gone
      tags.push_back({area->second, isPending(*m), utf8::length(text(*area->second, "name"))});
    }
  }
  // Shorter names come first, which lets more tags fit on a line. The stable sort keeps the index
  // order among names of equal length.
  std::stable_sort(tags.begin(), tags.end(),
                   [](const Tag& a, const Tag& b) { return a.length < b.length; });
  json::Writer w;
  w.StartArray();
  for (const Tag& t : tags) {
    w.StartObject();
    w.Key("id");
    w.String(text(*t.area, "id"));
    w.Key("name");
    w.String(text(*t.area, "name"));
    w.Key("color");
    std::string_view color = text(*t.area, "color");
    // A missing colour is written as null, so readers can tell it from a real one.
    if (color.empty()) {
      w.Null();
    } else {
      w.String(color);
    }
    w.Key("pending");
    w.Bool(t.pending);
    w.EndObject();
  }
  w.EndArray();
  return w.str();
}

std::string writeIds(const std::vector<std::string_view>& ids) {
  json::Writer w;
  w.StartArray();
  for (std::string_view id : ids) w.String(id);
  w.EndArray();
  return w.str();
}

std::vector<double> numbers(const json::Value* v) {
  std::vector<double> out;
  if (!v || !v->IsArray()) return out;
  // A non-number becomes 0 instead of being dropped, so later widths keep their positions against
  // the pending flags.
  for (const auto& x : v->GetArray()) out.push_back(x.IsNumber() ? x.GetDouble() : 0);
  return out;
}

}  // namespace

// Tries every count of leading tags and keeps the largest that fits along with the counters for
// what stays hidden. Applied and pending tags have separate counters, so a line carries zero, one
// or two.
AreaTagFit fitAreaTags(const std::vector<double>& widths, const std::vector<bool>& pending,
                       double available, double gap, double counterWidth) {
  const size_t n = widths.size();
  auto isPendingAt = [&](size_t i) { return i < pending.size() && pending[i]; };
  // Hidden tags of each kind when the first `k` are shown.
  std::vector<size_t> hiddenPendingFrom(n + 1, 0);
  // Fills from the end, so entry k holds the pending tags from index k on. A missing pending flag
  // counts as applied.
  for (size_t i = n; i-- > 0;) hiddenPendingFrom[i] = hiddenPendingFrom[i + 1] + isPendingAt(i);
  AreaTagFit best;
  // The starting answer shows no tags; it stands when not even one fits with its counters.
  best.hiddenPending = hiddenPendingFrom[0];
  best.hiddenApplied = n - best.hiddenPending;
  double used = 0;
  for (size_t k = 1; k <= n; ++k) {
    used += (k > 1 ? gap : 0) + widths[k - 1];
    size_t hp = hiddenPendingFrom[k];
    size_t ha = (n - k) - hp;
    size_t counters = (ha > 0) + (hp > 0);
    // Widths 50, 50, 20 with gap 8, counter 28 and 136 available, none pending: two tags need 108
    // + 36 = 144 and fail, but all three need 136 and fit. So the loop must not stop at the first
    // failure.
    double need = used + static_cast<double>(counters) * (gap + counterWidth);
    // Not monotone: showing the last tag drops the counters.
    if (need <= available) best = {k, ha, hp};
  }
  return best;
}

void addLibrarySelectors(SelectorRegistry& registry) {
  struct Memos {
    Memo<TagIndex> tags;
  };
  // Shared ownership keeps the index alive inside the selector after this function returns.
  auto memos = std::make_shared<Memos>();
  // Selectors that call other selectors hold this plain pointer, so the registry must stay at the
  // same address while they are in use.
  SelectorRegistry* reg = &registry;

  // The filtered items in the order of the sort: the sorted list of every
  // applied item, keeping those that pass the filters.
  registry.add("getLibraryNodes", {"nodes", "areas", "filters"},
               [reg](const Store&, const json::Value&) {
                 static const json::Value kNoArgs;
                 std::vector<std::string> filtered = idsOf(reg->select("filterNodes", kNoArgs, ""));
                 std::vector<std::string> sorted = idsOf(reg->select("sortNodes", kNoArgs, ""));
                 // The set holds views into filtered, and out holds views into sorted; both
                 // vectors must stay unchanged until writeIds has run.
                 std::unordered_set<std::string_view> keep(filtered.begin(), filtered.end());
                 std::vector<std::string_view> out;
                 out.reserve(filtered.size());
                 // Filtered ids [3,1] with sorted ids [1,2,3] give [1,3]: the filter decides
                 // membership, the sort decides order.
                 for (const std::string& id : sorted) {
                   if (keep.count(id)) out.push_back(id);
                 }
                 return writeIds(out);
               });

  // The sidebar's areas (those of searchAreas) with only what a tag shows.
  registry.add("getLibrarySidebarAreas", {"areas", "filters"},
               [reg](const Store& s, const json::Value&) {
                 static const json::Value kNoArgs;
                 // searchAreas supplies the choice and order of ids; the names and colours are
                 // then looked up in the areas slice.
                 std::vector<std::string> ids = idsOf(reg->select("searchAreas", kNoArgs, ""));
                 std::unordered_map<std::string_view, const json::Value*> byId;
                 for (const auto& area : list(s, "areas", "areas").GetArray())
                   byId.emplace(text(area, "id"), &area);
                 json::Writer w;
                 w.StartArray();
                 for (const std::string& id : ids) {
                   auto it = byId.find(id);
                   // Ids without a matching area record are skipped.
                   if (it == byId.end()) continue;
                   w.StartObject();
                   w.Key("id");
                   w.String(id);
                   w.Key("name");
                   w.String(text(*it->second, "name"));
                   w.Key("color");
                   std::string_view color = text(*it->second, "color");
                   if (color.empty()) {
                     w.Null();
                   } else {
                     w.String(color);
                   }
                   w.EndObject();
                 }
                 w.EndArray();
                 return w.str();
               });

  registry.add(
      "getLibraryAreaTags", {"nodes", "areas"}, [memos](const Store& s, const json::Value& args) {
        // The argument may be the id itself or an object with a nodeId member.
        std::string nodeId = args.IsString() ? idText(&args) : idText(json::member(args, "nodeId"));
        if (nodeId.empty()) return std::string("[]");
        // The index covers all items, so asking for the tags of many items builds it once until
        // nodes or areas change.
        const TagIndex& index =
            memos->tags.get(s, {"nodes", "areas"}, [&] { return buildTagIndex(s); });
        return writeTags(index, nodeId);
      });

  registry.add("getNodesWithAIHints", {"nodes"}, [](const Store& s, const json::Value&) {
    std::vector<std::string_view> out;
    for (const auto& node : list(s, "nodes", "nodes").GetArray()) {
      // Items that are still suggestions, or were rejected as such, are left out even if they
      // carry pending areas.
      if (!node.IsObject() || !isAppliedNode(node)) continue;
      // Looks at the item's own memberships alone, which is why the nodes slice is the one
      // dependency; the lists held by areas are not consulted.
      const json::Value* ms = json::member(node, "areaMappings");
      if (!ms || !ms->IsArray()) continue;
      if (std::any_of(ms->Begin(), ms->End(), [](const json::Value& m) { return isPending(m); }))
        out.push_back(text(node, "id"));
    }
    return writeIds(out);
  });

  // Pure: the answer depends on the arguments alone.
  registry.add("fitAreaTags", {}, [](const Store&, const json::Value& args) {
    std::vector<double> widths = numbers(json::member(args, "widths"));
    std::vector<bool> pending;
    if (const json::Value* p = json::member(args, "pending"); p && p->IsArray()) {
      // Anything other than true counts as not pending, and still takes its place in the list.
      for (const auto& x : p->GetArray()) pending.push_back(x.IsBool() && x.GetBool());
    }
    AreaTagFit fit =
        fitAreaTags(widths, pending, json::getNumber(args, "available"),
                    json::getNumber(args, "gap", 8), json::getNumber(args, "counterWidth", 28));
    json::Writer w;
    w.StartObject();
    w.Key("shown");
    w.Uint64(fit.shown);
    w.Key("hiddenApplied");
    w.Uint64(fit.hiddenApplied);
    w.Key("hiddenPending");
    w.Uint64(fit.hiddenPending);
    w.EndObject();
    return w.str();
  });
}

}  // namespace corvexa::engine
