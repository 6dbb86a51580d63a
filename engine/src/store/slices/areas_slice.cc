// The `areas` slice: the areas of the open mind with their memberships (the
// area side), in the server's order, and the graph of areas. Changed in place
// like the node list.
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "corvexa/engine/slices/mind_slices.h"
#include "corvexa/engine/store/json_slice.h"
#include "corvexa/engine/store/merge.h"
#include "corvexa/model/records/area_mapping.h"
#include "record_lists.h"

namespace corvexa::engine {
namespace {

using lists::idArg;
using lists::idOf;
using lists::textOf;

// Keeps the area list in one document that most actions edit in place, so a small change doesn't
// copy the whole list. The price is memory that replaced values leave behind in the document's
// pool, which baseline_ and compactIfBloated keep within bounds.
class AreasSlice : public JsonSlice {
 public:
  AreasSlice()
      : JsonSlice("areas", "areas", 0,
                  {
                      {"areas", "[]", true, checks::isArray},
                      {"areaGraph", "", true, checks::isObject},
                  }) {}

  // The two whole-field setters go through set, which checks and compares. The other actions call
  // a helper that edits the list and says whether it did; an unknown action leaves changed false.
  bool reduce(std::string_view action, const json::Value& payload, const ActionContext&) override {
    if (action == "setAreas") {
      if (!set("areas", payload)) return false;
      // set has just built a fresh document, so its size is that of the live data and serves as
      // the measure for later growth.
      baseline_ = edit("areas")->GetAllocator().Size();
      return true;
    }
    if (action == "setAreaGraph")
      return payload.IsNull() ? unset("areaGraph") : set("areaGraph", payload);
    bool changed = false;
    if (action == "addArea")
      changed = addArea(payload);
    else if (action == "removeArea")
      changed = removeArea(idArg(payload));
    else if (action == "updateArea")
      changed = updateArea(payload);
    else if (action == "addOrUpdateAreaMappings")
      changed = addOrUpdateAreaMappings(payload);
    else if (action == "addAreaNodeMappings")
      changed = addAreaNodeMappings(payload);
    else if (action == "updateAreaNodeMapping")
      changed = updateAreaNodeMapping(payload);
    else if (action == "removeAreaNodeMappings")
      changed = removeAreaNodeMappings(payload);
    else if (action == "removeNodeMappingsByNodeIds")
      changed = removeNodeMappingsByNodeIds(payload);
    else if (action == "setAreasActivity")
      changed = setAreasActivity(payload);
    // Compaction comes last because it replaces the document, which ends all references the
    // helpers took into it.
    if (changed) compactIfBloated("areas", baseline_);
    return changed;
  }

 private:
  json::Document& list() { return editList("areas"); }

  // The memberships of an area, made a list when absent or not one.
  static json::Value& mappingsOf(json::Value& area, json::Allocator& alloc) {
    auto it = area.FindMember("nodeMappings");
    if (it == area.MemberEnd()) {
      area.AddMember("nodeMappings", json::Value(rapidjson::kArrayType), alloc);
      // Looked up again because AddMember may move the members, which leaves the iterator from
      // above stale.
      return area["nodeMappings"];
    }
    if (!it->value.IsArray()) it->value.SetArray();
    return it->value;
  }

  // For the removing and updating paths, which must not add an empty list to an area that has
  // none.
  static json::Value* existingMappings(json::Value& area) {
    auto it = area.FindMember("nodeMappings");
    return it != area.MemberEnd() && it->value.IsArray() ? &it->value : nullptr;
  }

  // The list's memberships grouped by area id, in list order.
  static std::unordered_map<std::string, std::vector<const json::Value*>> byArea(
      const json::Value& list) {
    std::unordered_map<std::string, std::vector<const json::Value*>> out;
    for (const auto& m : list.GetArray()) {
      // The groups hold pointers into the given list, so it has to stay alive and unchanged while
      // they are used.
      if (m.IsObject()) out[std::string(textOf(m, "areaId"))].push_back(&m);
    }
    return out;
  }

  bool addArea(const json::Value& area) {
    if (!area.IsObject()) return false;
    json::Document& areas = list();
    // Appends at the end without looking for the same id; the copy uses the list's own allocator
    // because the payload's memory belongs to the caller.
    areas.PushBack(json::deepCopy(area, areas.GetAllocator()), areas.GetAllocator());
    return true;
  }

  bool removeArea(const std::string& id) {
    // Without this, an empty id would match areas whose own id text is empty.
    if (id.empty()) return false;
    return lists::eraseIf(list(), [&](const json::Value& a) { return idOf(a) == id; }) > 0;
  }

  bool updateArea(const json::Value& area) {
    if (!area.IsObject()) return false;
    json::Document& areas = list();
    long at = lists::findById(areas, idOf(area));
    if (at < 0) return false;
    // The merged record is built with the list's allocator, so it can be swapped in below without
    // another copy.
    json::Value merged = mergeRecord(areas[at], area, areas.GetAllocator());
    // A merge that alters nothing is reported as no change.
    if (merged == areas[at]) return false;
    areas[at].Swap(merged);
    return true;
  }

  // Replaces memberships that have the same key and appends the rest, for areas already in the
  // list. With A and B held and a new B and C given, the area ends with A, new B, C: an updated
  // membership moves to the end. Groups for unknown areas are ignored.
  bool addOrUpdateAreaMappings(const json::Value& payload) {
    if (!payload.IsArray() || payload.Empty()) return false;
    auto groups = byArea(payload);
    json::Document& areas = list();
    auto& alloc = areas.GetAllocator();
    bool changed = false;
    for (auto& area : areas.GetArray()) {
      auto g = groups.find(idOf(area));
      if (g == groups.end()) continue;
      std::unordered_set<std::string> keys;
      // The keys are collected first so that the old entries go in one pass before the new ones
      // are added. Erasing after the append would remove the new ones as well.
      for (const json::Value* m : g->second) keys.insert(areaMappingKey(*m));
      json::Value& mappings = mappingsOf(area, alloc);
      lists::eraseIf(mappings,
                     [&](const json::Value& m) { return keys.count(areaMappingKey(m)) > 0; });
      for (const json::Value* m : g->second) mappings.PushBack(json::deepCopy(*m, alloc), alloc);
      // Set for each matching area without comparing, so sending the same memberships again still
      // reports a change.
      changed = true;
    }
    return changed;
  }

  bool addAreaNodeMappings(const json::Value& payload) {
    if (!payload.IsArray()) return false;
    auto groups = byArea(payload);
    json::Document& areas = list();
    auto& alloc = areas.GetAllocator();
    bool changed = false;
    for (auto& area : areas.GetArray()) {
      auto g = groups.find(idOf(area));
      if (g == groups.end()) continue;
      json::Value& mappings = mappingsOf(area, alloc);
      // Appends without comparing keys, unlike addOrUpdateAreaMappings, so a membership already
      // present is added a second time.
      for (const json::Value* m : g->second) mappings.PushBack(json::deepCopy(*m, alloc), alloc);
      changed = true;
    }
    return changed;
  }

  bool updateAreaNodeMapping(const json::Value& mapping) {
    if (!mapping.IsObject()) return false;
    // Both texts are views, used while the payload is still alive.
    std::string_view areaId = textOf(mapping, "areaId"), nodeId = textOf(mapping, "nodeId");
    json::Document& areas = list();
    long at = lists::findById(areas, areaId);
    if (at < 0) return false;
    json::Value* mappings = existingMappings(areas[at]);
    if (!mappings) return false;
    for (auto& m : mappings->GetArray()) {
      // The first membership with the same area and node is replaced whole, not merged, so members
      // missing from the payload are lost. It keeps its place in the list.
      if (textOf(m, "areaId") != areaId || textOf(m, "nodeId") != nodeId) continue;
      if (m == mapping) return false;
      json::Value copy = json::deepCopy(mapping, areas.GetAllocator());
      m.Swap(copy);
      return true;
    }
    return false;
  }

  bool removeAreaNodeMappings(const json::Value& payload) {
    if (!payload.IsArray()) return false;
    std::unordered_set<std::string> areaIds, nodeIds;
    for (const auto& m : payload.GetArray()) {
      areaIds.insert(std::string(textOf(m, "areaId")));
      nodeIds.insert(std::string(textOf(m, "nodeId")));
    }
    return eraseMappingsOf(nodeIds, &areaIds) > 0;
  }

  bool removeNodeMappingsByNodeIds(const json::Value& payload) {
    if (!payload.IsArray()) return false;
    std::unordered_set<std::string> nodeIds;
    // Ids may come as strings or numbers; idText brings both to text for the set.
    for (const auto& id : payload.GetArray()) nodeIds.insert(idText(&id));
    return eraseMappingsOf(nodeIds, nullptr) > 0;
  }

  // Drops the memberships of `nodeIds` from the areas `areaIds` (every area
  // when null); returns how many were dropped.
  size_t eraseMappingsOf(const std::unordered_set<std::string>& nodeIds,
                         const std::unordered_set<std::string>* areaIds) {
    size_t removed = 0;
    for (auto& area : list().GetArray()) {
      if (areaIds && !areaIds->count(idOf(area))) continue;
      // Areas without a list of memberships are passed over and stay without one.
      if (json::Value* mappings = existingMappings(area)) {
        removed += lists::eraseIf(*mappings, [&](const json::Value& m) {
          return nodeIds.count(std::string(textOf(m, "nodeId"))) > 0;
        });
      }
    }
    return removed;
  }

  bool setAreasActivity(const json::Value& payload) {
    if (!payload.IsArray()) return false;
    // Holds pointers into the payload, copied below only for areas whose value differs. If an id
    // comes twice, the later entry wins.
    std::unordered_map<std::string, const json::Value*> activity;
    for (const auto& entry : payload.GetArray()) {
      const json::Value* last = json::member(entry, "lastActivity");
      // An absent or empty time is skipped, so this action can't clear the activity an area
      // already has.
      if (last && last->IsString() && last->GetStringLength() > 0) activity[idOf(entry)] = last;
    }
    json::Document& areas = list();
    auto& alloc = areas.GetAllocator();
    bool changed = false;
    for (auto& area : areas.GetArray()) {
      auto it = activity.find(idOf(area));
      if (it == activity.end() || !area.IsObject()) continue;
      auto m = area.FindMember("lastActivity");
      if (m != area.MemberEnd()) {
        // An equal value leaves the area alone, so a repeated report of the same times gives no
        // change.
        if (m->value == *it->second) continue;
        json::Value copy = json::deepCopy(*it->second, alloc);
        m->value.Swap(copy);
      } else {
        area.AddMember("lastActivity", json::deepCopy(*it->second, alloc), alloc);
      }
      changed = true;
    }
    return changed;
  }

  // Pool size of the list document when it was last set or compacted. It starts at 0, so a list
  // that was restored instead of set is first compacted once its pool passes 1 MiB.
  size_t baseline_ = 0;
};

}  // namespace

std::unique_ptr<Slice> makeAreasSlice() { return std::make_unique<AreasSlice>(); }

}  // namespace corvexa::engine
