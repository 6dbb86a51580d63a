// The `knowledgeBases` slice and its selectors.
#include "corvexa/engine/slices/mind_slices.h"
#include "corvexa/engine/store/json_slice.h"
#include "corvexa/engine/store/merge.h"
#include "corvexa/engine/store/store.h"
#include "corvexa/model/records/merge.h"

namespace corvexa::engine {
namespace {

// Lists are changed by building a new document and passing it to set, which checks it and finds
// out whether it differs. The synchronizing flag isn't persisted and starts as true, so a restored
// state can't bring back an old value.
class KnowledgeBasesSlice : public JsonSlice {
 public:
  KnowledgeBasesSlice()
      : JsonSlice("knowledgeBases", "knowledge-bases", 0,
                  {
                      {"knowledgeBases", "[]", true, checks::isArray},
                      {"knowledgeBase", "", true, checks::isObject},
                      {"knowledgeBasePermission", "", true, checks::isObject},
                      {"knowledgeBaseIconLibs", "[]", true, checks::isArray},
                      {"synchronizing", "true", false, checks::isBool},
                      {"lastUpdate", "", true, checks::isNumber},
                      {"staticImages", "[]", true, checks::isArray},
                  }) {}

  bool reduce(std::string_view action, const json::Value& payload, const ActionContext&) override {
    if (action == "setKnowledgeBases") return set("knowledgeBases", payload);
    if (action == "setKnowledgeBase") return setOrUnset("knowledgeBase", payload);
    if (action == "setKnowledgeBasePermission")
      return setOrUnset("knowledgeBasePermission", payload);
    if (action == "setSynchronizing") return set("synchronizing", payload);
    if (action == "setLastUpdate") return setOrUnset("lastUpdate", payload);
    if (action == "setKBStaticImages") return set("staticImages", payload);
    if (action == "setKBIconLibs") return set("knowledgeBaseIconLibs", payload);
    if (action == "addKnowledgeBase") return append("knowledgeBases", payload);
    if (action == "addKBIconLib") return addIconLib(payload);
    if (action == "updateKnowledgeBase") return update(payload);
    if (action == "removeKnowledgeBase") return remove(idText(&payload));
    return false;
  }

 private:
  // Null makes the field undefined; anything else must pass its check.
  bool setOrUnset(std::string_view field, const json::Value& payload) {
    // The object and number checks would refuse null, so it is turned into a removal first.
    return payload.IsNull() ? unset(field) : set(field, payload);
  }

  bool append(std::string_view field, const json::Value& item) {
    if (!item.IsObject()) return false;
    const json::Value* list = get(field);
    json::Document next(rapidjson::kArrayType);
    auto& alloc = next.GetAllocator();
    if (list) {
      // Room for the old items and the new one, so the array doesn't grow while it is filled.
      next.Reserve(list->Size() + 1, alloc);
      for (const auto& v : list->GetArray()) next.PushBack(json::deepCopy(v, alloc), alloc);
    }
    next.PushBack(json::deepCopy(item, alloc), alloc);
    return set(field, next);
  }

  bool addIconLib(const json::Value& icon) {
    if (!icon.IsObject()) return false;
    std::string name = json::getString(icon, "name");
    if (const json::Value* list = get("knowledgeBaseIconLibs")) {
      for (const auto& v : list->GetArray()) {
        // The name identifies a library: a second one with the same name is dropped and the first
        // stays as it was.
        if (json::getString(v, "name") == name) return false;
      }
    }
    return append("knowledgeBaseIconLibs", icon);
  }

  bool update(const json::Value& mind) {
    std::string id = idText(json::member(mind, "id"));
    // A record without an id can't be matched, and an empty text would match list entries that
    // lack one too.
    if (!mind.IsObject() || id.empty()) return false;
    bool changed = false;
    const json::Value* list = get("knowledgeBases");
    json::Document next(rapidjson::kArrayType);
    auto& alloc = next.GetAllocator();
    bool found = false;
    for (const auto& v : list->GetArray()) {
      // The first match is merged and later ones are copied as they are. The order of the list
      // stays the same.
      if (!found && idText(json::member(v, "id")) == id) {
        next.PushBack(records::mergeRecord(v, mind, alloc), alloc);
        found = true;
      } else {
        next.PushBack(json::deepCopy(v, alloc), alloc);
      }
    }
    // Without a match the new list is a plain copy, so the write is skipped.
    if (found) changed |= set("knowledgeBases", next);
    const json::Value* open = get("knowledgeBase");
    // The open record is matched by itself, so it can change even when the list holds no such id.
    if (open && idText(json::member(*open, "id")) == id) changed |= set("knowledgeBase", mind);
    return changed;
  }

  bool remove(const std::string& id) {
    if (id.empty()) return false;
    const json::Value* list = get("knowledgeBases");
    json::Document next(rapidjson::kArrayType);
    auto& alloc = next.GetAllocator();
    for (const auto& v : list->GetArray()) {
      // Leaves out each record with this id. The open record in knowledgeBase isn't touched and
      // needs its own action.
      if (idText(json::member(v, "id")) != id) next.PushBack(json::deepCopy(v, alloc), alloc);
    }
    // If no record was left out, the copy equals the held list and set reports no change.
    return set("knowledgeBases", next);
  }
};

const json::Value& minds(const Store& store) {
  // Static, because the function returns a reference that has to outlive the call. A missing slice
  // or field thus reads as an empty list.
  static const json::Value kEmpty(rapidjson::kArrayType);
  const auto* slice = dynamic_cast<const JsonSlice*>(store.slice("knowledgeBases"));
  const json::Value* v = slice ? slice->get("knowledgeBases") : nullptr;
  return v && v->IsArray() ? *v : kEmpty;
}

// The argument as a text: the value itself, or its member `name`.
std::string textArg(const json::Value& args, std::string_view name) {
  // Lets a selector be called with "a1" as well as with {"id":"a1"}. The two forms give the same
  // result but are cached apart, since the cache goes by the argument text.
  if (args.IsString() || args.IsNumber()) return idText(&args);
  return idText(json::member(args, name));
}

}  // namespace

std::unique_ptr<Slice> makeKnowledgeBasesSlice() { return std::make_unique<KnowledgeBasesSlice>(); }

void addKnowledgeBaseSelectors(SelectorRegistry& registry) {
  // The dependency is the key of the slice, not the field, so a change to another field of it also
  // makes the cached text stale.
  registry.add("getKB", {"knowledgeBases"}, [](const Store& store, const json::Value& args) {
    std::string id = textArg(args, "id");
    // An empty id gives null at once instead of matching a record that has no id.
    if (id.empty()) return std::string("null");
    for (const auto& kb : minds(store).GetArray()) {
      if (idText(json::member(kb, "id")) == id) return json::stringify(kb);
    }
    return std::string("null");
  });
  registry.add("getOwnedKBs", {"knowledgeBases"}, [](const Store& store, const json::Value& args) {
    std::string user = textArg(args, "userId");
    json::Writer w;
    w.StartArray();
    for (const auto& kb : minds(store).GetArray()) {
      const json::Value* owner = json::member(kb, "createdByUser");
      // The owner has to be a string, yet the user may be given as a number: 7 matches "7".
      // Matches keep the order of the list, and none gives an empty array.
      if (owner && owner->IsString() && idText(owner) == user) w.value(kb);
    }
    w.EndArray();
    return w.str();
  });
}

}  // namespace corvexa::engine
