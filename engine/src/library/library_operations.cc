// The library's operations: filter changes that also set the maps' redraw
// signal, the decision on an area suggestion of a card, and an item's
// picture.
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "corvexa/engine/i18n/catalogue.h"
#include "corvexa/engine/library/library.h"
#include "corvexa/engine/services/upload.h"
#include "corvexa/engine/store/json_slice.h"
#include "corvexa/engine/store/merge.h"

namespace corvexa::engine::operations {
namespace {

// Answers are JSON text, so the boolean goes out as a bare literal.
void giveBool(const Give& give, bool value) { give(value ? "true" : "false"); }

// The signal is the scheduler's current time, stored in the knowledgeBases slice. Taking it from
// the scheduler keeps it on the same clock as the rest of the engine's api.
void setLastUpdateNow(OperationEnv& env) {
  json::Value now;
  now.SetInt64(env.api.scheduler.now());
  env.store.dispatch("knowledgeBases/setLastUpdate", now);
}

// A filter action followed by the redraw signal, so that the maps redraw
// with the same filters. True when the filters changed.
StoreOperation filterChange(const char* action) {
  // The lambda keeps the bare pointer, so action must outlive the operation; the string literals
  // in libraryOperations do.
  return [action](OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
    // The answer comes from the filter's own dispatch. The redraw signal goes out after it, and
    // also when the filter stayed the same.
    bool changed = env.store.dispatch(action, args);
    setLastUpdateNow(env);
    giveBool(give, changed);
  };
}

void clearLibraryAreaFilter(OperationEnv& env, const json::Value&, MessageCallback, Give give) {
  // Dispatches an empty list in place of the caller's arguments, which are ignored.
  json::Value none(rapidjson::kArrayType);
  bool changed = env.store.dispatch("filters/setFilterArea", none);
  setLastUpdateNow(env);
  giveBool(give, changed);
}

// Accepts a bare id or a record with an "id" member, so callers may pass either. A missing value
// gives an empty string, which the operations below treat as no id.
std::string idOf(const json::Value* v) {
  if (!v) return {};
  if (v->IsString() || v->IsNumber()) return idText(v);
  return idText(json::member(*v, "id"));
}

// The membership of node `nodeId` in area `areaId` as the store holds it:
// the node's own one, else the one its area holds.
const json::Value* storedMapping(const Store& store, const std::string& nodeId,
                                 const std::string& areaId) {
  // Searches an area's list, where a membership has to match both the area and the node. The
  // node's own list is searched by area alone, since its owner is already known.
  auto find = [&](const json::Value* list, std::string_view nodeKey) -> const json::Value* {
    if (!list || !list->IsArray()) return nullptr;
    for (const auto& m : list->GetArray()) {
      if (json::getString(m, "areaId") == areaId && json::getString(m, nodeKey) == nodeId)
        return &m;
    }
    return nullptr;
  };
  const auto* nodes = dynamic_cast<const JsonSlice*>(store.slice("nodes"));
  const json::Value* nodeList = nodes ? nodes->get("nodes") : nullptr;
  if (nodeList && nodeList->IsArray()) {
    for (const auto& n : nodeList->GetArray()) {
      // Both sides are compared as id text, so the ids need not have the same JSON type.
      if (idText(json::member(n, "id")) != nodeId) continue;
      const json::Value* ms = json::member(n, "areaMappings");
      if (ms && ms->IsArray()) {
        for (const auto& m : ms->GetArray()) {
          if (json::getString(m, "areaId") == areaId) return &m;
        }
      }
    }
  }
  // Reached when the node is absent or its own list has no entry for the area. The pointer
  // returned from either search refers to data inside the slice, so read it before anything
  // changes the store.
  const auto* areas = dynamic_cast<const JsonSlice*>(store.slice("areas"));
  const json::Value* areaList = areas ? areas->get("areas") : nullptr;
  if (areaList && areaList->IsArray()) {
    for (const auto& a : areaList->GetArray()) {
      if (idText(json::member(a, "id")) != areaId) continue;
      if (const json::Value* m = find(json::member(a, "nodeMappings"), "nodeId")) return m;
    }
  }
  return nullptr;
}

// decideAreaSuggestion({area, node, accept}): only a pending suggestion is
// decided here.
void decideAreaSuggestion(OperationEnv& env, const json::Value& args, MessageCallback report,
                          Give give) {
  const std::string areaId = idOf(json::member(args, "area"));
  const std::string nodeId = idOf(json::member(args, "node"));
  const json::Value* mapping = storedMapping(env.store, nodeId, areaId);
  // Pending means suggested and neither applied nor rejected. A second decision on the same
  // suggestion therefore finds nothing to do once the first is stored, and answers null without a
  // message.
  const bool pending = mapping && json::getBool(*mapping, "suggestion") &&
                       !json::getBool(*mapping, "applied") && !json::getBool(*mapping, "rejected");
  if (areaId.empty() || nodeId.empty() || !pending) return give("null");
  const bool accept = json::getBool(args, "accept");
  json::Document call(rapidjson::kObjectType);
  auto& alloc = call.GetAllocator();
  call.AddMember("area", json::makeString(areaId, alloc), alloc);
  call.AddMember("node", json::makeString(nodeId, alloc), alloc);
  json::Value changes(rapidjson::kObjectType);
  // The two flags are always written as opposites, so one decision also settles the other flag. A
  // missing "accept" relies on getBool's default.
  changes.AddMember("applied", accept, alloc);
  changes.AddMember("rejected", !accept, alloc);
  call.AddMember("changes", changes, alloc);
  // The update operation takes over both callbacks, so nothing here may report or answer after
  // this call.
  updateNodeAreaMapping(env, call, std::move(report), std::move(give));
}

// Saves `thumbnail` (an address, or null) through the item update.
void saveThumbnail(OperationEnv& env, const std::string& nodeId, const json::Value& thumbnail,
                   MessageCallback report, Give give) {
  json::Document call(rapidjson::kObjectType);
  auto& alloc = call.GetAllocator();
  call.AddMember("id", json::makeString(nodeId, alloc), alloc);
  json::Value changes(rapidjson::kObjectType);
  // A rapidjson value must live in the allocator of the document that holds it. The address can
  // come from an upload response, so it is copied into this call's allocator.
  changes.AddMember("thumbnail", json::deepCopy(thumbnail, alloc), alloc);
  call.AddMember("changes", changes, alloc);
  updateNodeField(env, call, std::move(report), std::move(give));
}

// Compares the whole string exactly: "IMAGE/PNG" or a type with parameters after it does not
// match.
bool isPictureType(std::string_view type) {
  static constexpr std::array<std::string_view, 3> kTypes = {"image/jpg", "image/png",
                                                             "image/jpeg"};
  for (std::string_view t : kTypes) {
    if (t == type) return true;
  }
  return false;
}

// Runs in two stages: check and upload the file, then save the address from the response as the
// item's thumbnail. A failure at any check here reports a message, answers null and leaves the
// thumbnail as it was.
void setNodePicture(OperationEnv& env, const json::Value& args, MessageCallback report, Give give) {
  const std::string nodeId = idOf(json::member(args, "node"));
  const json::Value* file = json::member(args, "file");
  if (nodeId.empty() || !file || !file->IsObject()) {
    reportError(report, kFailedToUpdateItem);
    return give("null");
  }
  const std::string type = json::getString(*file, "type");
  if (!isPictureType(type)) {
    reportError(report, translate("common.unsupported_file_type",
                                  "Unsupported file type: choose a JPEG or PNG picture"));
    return give("null");
  }
  const std::string data = json::getString(*file, "data");
  // Without a size field the byte count of the data is used. A size equal to the limit still
  // passes.
  const double size = json::getNumber(*file, "size", static_cast<double>(data.size()));
  if (size > static_cast<double>(kPictureMaxBytes)) {
    reportError(report, translate("library.picture_too_large", "The picture is larger than 64 MB"));
    return give("null");
  }
  auto upload = Upload::create(env.api);
  if (!upload.isOk()) {
    reportError(report, kFailedToUpdateItem);
    return give("null");
  }
  FormPart part;
  part.name = "file";
  part.isFile = true;
  part.fileName = json::getString(*file, "name", "picture");
  part.contentType = type;
  part.blobRef = json::getString(*file, "blobRef");
  part.data = data;
  // The callback holds copies of the id and both callbacks, as this function's own may be gone
  // when the response arrives. env is held by reference and must outlive the upload.
  upload->upload(MultipartForm{{std::move(part)}}, {}, [&env, nodeId, report, give](ApiResult r) {
    // The pointer refers to data inside the response, so it is used within this callback;
    // saveThumbnail copies the value before passing it on.
    const json::Value* url =
        r.ok() && !r.response->err() ? json::member(r.response->data(), "url") : nullptr;
    if (!url || !url->IsString() || url->GetStringLength() == 0) {
      reportError(report, kFailedToUpdateItem);
      return give("null");
    }
    saveThumbnail(env, nodeId, *url, report, give);
  });
}

void removeNodePicture(OperationEnv& env, const json::Value& args, MessageCallback report,
                       Give give) {
  // Here the arguments are themselves the id or the node record, unlike setNodePicture, which
  // looks under "node".
  const std::string nodeId = idOf(&args);
  if (nodeId.empty()) {
    reportError(report, kFailedToUpdateItem);
    return give("null");
  }
  // A default-constructed value is JSON null, which is saved as the thumbnail to clear it.
  json::Value none;
  saveThumbnail(env, nodeId, none, std::move(report), std::move(give));
}

}  // namespace

// Pairs operation names with their functions. The list is built on the first call and lives until
// the program ends, so callers may keep the reference.
const std::vector<NamedStoreOperation>& libraryOperations() {
  static const std::vector<NamedStoreOperation> list = {
      {"commitLibrarySearch", filterChange("filters/setFilterSearch")},
      {"toggleLibraryAreaFilter", filterChange("filters/addOrRemoveFilterAreaIds")},
      {"clearLibraryAreaFilter", clearLibraryAreaFilter},
      {"toggleLibraryKind", filterChange("filters/addOrRemoveFilterNodeType")},
      {"decideAreaSuggestion", decideAreaSuggestion},
      {"setNodePicture", setNodePicture},
      {"removeNodePicture", removeNodePicture},
  };
  return list;
}

}  // namespace corvexa::engine::operations
