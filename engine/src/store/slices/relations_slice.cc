// The `relations` slice: every relation of the open mind, in the server's
// order, changed in place like the node list.
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "corvexa/engine/slices/mind_slices.h"
#include "corvexa/engine/store/json_slice.h"
#include "corvexa/engine/store/merge.h"
#include "record_lists.h"

namespace corvexa::engine {
namespace {

using lists::idOf;

class RelationsSlice : public JsonSlice {
 public:
  RelationsSlice()
      : JsonSlice("relations", "relations", 0, {{"relations", "[]", true, checks::isArray}}) {}

  bool reduce(std::string_view action, const json::Value& payload, const ActionContext&) override {
    if (action == "setRelations") return set("relations", payload);
    if (action == "addRelations") return addRelations(payload);
    if (action == "addOrUpdateRelations") return addOrUpdateRelations(payload);
    if (action == "removeRelations") return removeRelations(payload);
    return false;
  }

 private:
  json::Document& list() { return editList("relations"); }

  // Appends the list as it is, without looking for ids already stored.
  bool addRelations(const json::Value& payload) {
    if (!payload.IsArray() || payload.Empty()) return false;
    json::Document& relations = list();
    for (const auto& r : payload.GetArray()) {
      relations.PushBack(json::deepCopy(r, relations.GetAllocator()), relations.GetAllocator());
    }
    return true;
  }

  bool addOrUpdateRelations(const json::Value& payload) {
    if (!payload.IsArray()) return false;
    json::Document& relations = list();
    auto& alloc = relations.GetAllocator();
    std::unordered_map<std::string, rapidjson::SizeType> stored;
    for (rapidjson::SizeType i = 0; i < relations.Size(); ++i)
      stored.emplace(idOf(relations[i]), i);
    bool changed = false;
    for (const auto& r : payload.GetArray()) {
      if (!r.IsObject()) continue;
      std::string id = idOf(r);
      auto it = id.empty() ? stored.end() : stored.find(id);
      if (it != stored.end()) {
        json::Value merged = mergeRecord(relations[it->second], r, alloc);
        if (merged == relations[it->second]) continue;
        relations[it->second].Swap(merged);
      } else {
        if (!id.empty()) stored.emplace(id, relations.Size());
        relations.PushBack(json::deepCopy(r, alloc), alloc);
      }
      changed = true;
    }
    return changed;
  }

  bool removeRelations(const json::Value& payload) {
    if (!payload.IsArray()) return false;
    std::unordered_set<std::string> ids;
    for (const auto& id : payload.GetArray()) ids.insert(idText(&id));
    ids.erase("");
    if (ids.empty()) return false;
    return lists::eraseIf(list(), [&](const json::Value& r) { return ids.count(idOf(r)) > 0; }) > 0;
  }
};

}  // namespace

std::unique_ptr<Slice> makeRelationsSlice() { return std::make_unique<RelationsSlice>(); }

}  // namespace corvexa::engine
