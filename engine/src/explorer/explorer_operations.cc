// The operations the explorer's screens call. Each runs the area and
// membership operations and then builds the area graph from the store, so
// that the maps and the lists follow every local change without another read.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "../operations/operation_support.h"
#include "corvexa/engine/explorer/explorer.h"

namespace corvexa::engine::operations {
namespace {

using namespace support;

// Stands in for the arguments of operations called without any. It is passed by reference and
// lives as long as the program, so no caller has to keep an object alive.
const json::Value kEmptyObject(rapidjson::kObjectType);

// The graph built from the store's areas, nodes and icons, with the redraw
// signal.
void rebuildGraph(OperationEnv& env) {
  generateAreaGraph(env, kEmptyObject, MessageCallback(), [](std::string) {});
}

// Text that does not parse becomes null, so callers only test the type; assignAreaToItems thereby
// counts a broken result as zero.
json::Document parsed(const std::string& text) {
  json::Document doc;
  doc.Parse(text.c_str(), text.size());
  if (doc.HasParseError()) doc.SetNull();
  return doc;
}

// An operation that gave nothing (or false).
bool isNothing(std::string_view result) {
  // Only these exact texts count as nothing. An empty array "[]" or object "{}" still counts as a
  // result and leads to a rebuild in thenRebuild.
  return result.empty() || result == std::string_view("null") ||
         result == std::string_view("false");
}

// Builds the arguments shared by applyAreaToNodes and removeAreaFromNodes, for example
// {"area":"a1","nodeIds":["n1","n2"]}.
json::Document areaNodesArgs(const std::string& areaId, const std::vector<std::string>& ids) {
  json::Document args(rapidjson::kObjectType);
  auto& alloc = args.GetAllocator();
  args.AddMember("area", json::makeString(areaId, alloc), alloc);
  json::Value list(rapidjson::kArrayType);
  for (const auto& id : ids) list.PushBack(json::makeString(id, alloc), alloc);
  args.AddMember("nodeIds", list, alloc);
  return args;
}

// Marks the stored area with one flag at once (the store's updateArea).
void markArea(OperationEnv& env, const std::string& id, const char* flagName) {
  json::Document patch(rapidjson::kObjectType);
  auto& alloc = patch.GetAllocator();
  patch.AddMember("id", json::makeString(id, alloc), alloc);
  // The flag's name is stored by pointer only, so it must outlive the patch; the caller passes
  // literals.
  patch.AddMember(rapidjson::StringRef(flagName), true, alloc);
  dispatch(env, "areas/updateArea", patch);
}

void enterExplorer(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  const std::string areaId = args.IsString() ? idText(&args) : idArg(args, "areaId");
  const json::Value* stored = storeField(env, "areas", "areaGraph");
  if (areaId == "uncategorized") {
    // Nothing is read for it; a page opened right there has no graph yet,
    // and the map of the uncategorised items is drawn from one, so it is
    // built here from the store.
    if (!stored || !stored->IsObject()) rebuildGraph(env);
    return give("true");
  }
  // What the view waits for (the graph, the area) gives the result; the
  // activity only fills the insight lists when it comes, so a slow activity
  // read does not hold the overview's mosaic back.
  const bool needGraph = areaId.empty() || !stored || !stored->IsObject();
  // An empty area id means the overview, which needs the graph and no single area.
  const bool needArea = !areaId.empty();
  // Never starts at 0: without an area id the graph is read, and with one the area is. Opening an
  // area while the graph is stored gives 1, without a stored graph 2. The count is complete before
  // either read starts, so one that answers at once cannot finish the whole too early.
  auto pending = std::make_shared<int>((needGraph ? 1 : 0) + (needArea ? 1 : 0));
  // The results are ignored: the last read to answer gives "true", whether or not it brought
  // anything.
  auto finish = [pending, give](std::string) {
    if (--*pending == 0) give("true");
  };
  if (needGraph) getAreaGraph(env, kEmptyObject, MessageCallback(), finish);
  if (needArea) {
    // The value borrows the characters of areaId, which goes away when this function returns, so
    // getArea has to take what it needs before then.
    json::Value id(rapidjson::StringRef(areaId.data(), areaId.size()));
    getArea(env, id, MessageCallback(), finish);
  } else {
    // Not counted in pending, and its result is dropped.
    getAreasActivity(env, kEmptyObject, MessageCallback(), [](std::string) {});
  }
}

// Accepting or declining a suggested area shows at once; the request's
// answer, when it comes, replaces the stored area, and a failure is not
// undone (the next read of the areas shows the server's state).
void answerAreaSuggestion(OperationEnv& env, const json::Value& args, Give give, bool accept) {
  const std::string id = args.IsString() ? idText(&args) : idArg(args, "id");
  // Without an id nothing is sent and the store is not touched.
  if (id.empty()) return give("false");
  // Borrows the text of `id`, which must stay alive while the value is in use.
  json::Value idValue(rapidjson::StringRef(id.data(), id.size()));
  if (accept) {
    applyArea(env, idValue, MessageCallback(), [](std::string) {});
  } else {
    rejectArea(env, idValue, MessageCallback(), [](std::string) {});
  }
  // The flag has to be in the store before the rebuild, since the graph is built from the store;
  // in the other order it would still show the area as unanswered.
  markArea(env, id, accept ? "applied" : "rejected");
  rebuildGraph(env);
  give("true");
}

void acceptAreaSuggestion(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  answerAreaSuggestion(env, args, std::move(give), true);
}

void rejectAreaSuggestion(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  answerAreaSuggestion(env, args, std::move(give), false);
}

// Runs `op` and builds the graph when it gave something.
void thenRebuild(OperationEnv& env, const StoreOperation& op, const json::Value& args,
                 MessageCallback report, Give give) {
  // The graph is rebuilt before the result is passed on, so a caller that reads the store on
  // receiving the answer finds the new graph. The result itself goes through unchanged, including
  // one that means nothing.
  op(env, args, std::move(report), [&env, give](std::string result) {
    if (!isNothing(result)) rebuildGraph(env);
    give(std::move(result));
  });
}

void removeAreaItem(OperationEnv& env, const json::Value& args, MessageCallback report, Give give) {
  thenRebuild(env, removeNodeArea, args, std::move(report), std::move(give));
}

void deleteAreaAndRebuild(OperationEnv& env, const json::Value& args, MessageCallback report,
                          Give give) {
  thenRebuild(env, deleteArea, args, std::move(report), std::move(give));
}

void answerItemSuggestion(OperationEnv& env, const json::Value& args, MessageCallback report,
                          Give give) {
  const bool accept = json::getBool(args, "accept");
  json::Document call(rapidjson::kObjectType);
  auto& alloc = call.GetAllocator();
  // Area and node are copied because the new document needs values from its own allocator; moving
  // them out of args is not possible, as args is const.
  call.AddMember("area", json::deepCopy(json::memberOrNull(args, "area"), alloc), alloc);
  call.AddMember("node", json::deepCopy(json::memberOrNull(args, "node"), alloc), alloc);
  json::Value changes(rapidjson::kObjectType);
  // Both flags are written each time, so a later answer overrides an earlier one: accepting sets
  // applied to true and rejected to false, declining the reverse.
  changes.AddMember("applied", accept, alloc);
  changes.AddMember("rejected", !accept, alloc);
  call.AddMember("changes", changes, alloc);
  thenRebuild(env, updateNodeAreaMapping, call, std::move(report), std::move(give));
}

void saveAreaChanges(OperationEnv& env, const json::Value& args, MessageCallback report,
                     Give give) {
  const json::Value& changes = json::memberOrNull(args, "changes");
  // Only a name, colour or icon among the changes calls for a new graph; saving just a description
  // skips the rebuild. Presence decides, so a name sent with its old value rebuilds as well.
  const bool drawn =
      changes.IsObject() && (json::member(changes, "name") || json::member(changes, "color") ||
                             json::member(changes, "icon"));
  // `drawn` is worked out beforehand and captured by value, so the callback does not need args,
  // which may be gone when the answer comes.
  updateArea(env, args, std::move(report), [&env, give, drawn](std::string result) {
    if (drawn && !isNothing(result)) rebuildGraph(env);
    give(std::move(result));
  });
}

void assignAreaToItems(OperationEnv& env, const json::Value& args, MessageCallback report,
                       Give give) {
  const std::string areaId = idArg(args, "area");
  const std::vector<std::string> nodeIds = idList(json::member(args, "nodeIds"));
  // With no area or no items there is nothing to apply, and the caller gets a count of 0 in the
  // usual form without a request.
  if (areaId.empty() || nodeIds.empty()) return give(R"({"count":0})");
  json::Document call = areaNodesArgs(areaId, nodeIds);
  applyAreaToNodes(env, call, std::move(report), [&env, give](std::string result) {
    json::Document made = parsed(result);
    // The count is the length of the returned array, not the number of ids asked for. Five ids
    // with three entries returned give {"count":3}; a result that is no array gives 0 and leaves
    // the graph alone.
    const size_t count = made.IsArray() ? made.Size() : 0;
    if (count > 0) rebuildGraph(env);
    give(R"({"count":)" + std::to_string(count) + "}");
  });
}

// The caller tells three outcomes apart: an object with "errors" when the form does not pass,
// "null" when the creation gave nothing, and an object with "area" when it worked. Validation
// comes first, so a form with errors sends no request.
void submitAreaForm(OperationEnv& env, const json::Value& args, MessageCallback report, Give give) {
  const json::Value& area = json::memberOrNull(args, "area");
  const std::vector<std::string> nodeIds = idList(json::member(args, "nodeIds"));
  const bool connected = json::getBool(args, "connected");
  AreaFormErrors errors =
      validateAreaForm(area.IsObject() ? json::getString(area, "name") : std::string(),
                       area.IsObject() ? json::getString(area, "description") : std::string(),
                       connected, nodeIds.size());
  if (!errors.ok()) {
    json::Writer w;
    w.StartObject();
    w.Key("errors");
    w.StartObject();
    auto put = [&](const char* key, const std::string& message) {
      // Only fields with a message are written, so the keys present under "errors" are exactly the
      // fields to mark.
      if (message.empty()) return;
      w.Key(key);
      w.String(message.data(), static_cast<rapidjson::SizeType>(message.size()));
    };
    put("name", errors.name);
    put("description", errors.description);
    put("items", errors.items);
    w.EndObject();
    w.EndObject();
    return give(w.str());
  }
  json::Document call(rapidjson::kObjectType);
  auto& alloc = call.GetAllocator();
  json::Value fields(rapidjson::kObjectType);
  for (const char* key : {"name", "description", "icon", "color"}) {
    const json::Value* v = json::member(area, key);
    // Members the form did not send are left out, not sent as null.
    if (!v) continue;
    // An untouched colour is left to the default of the creation.
    if (std::string_view(key) == "color" && (!v->IsString() || v->GetStringLength() == 0)) continue;
    fields.AddMember(rapidjson::StringRef(key), json::deepCopy(*v, alloc), alloc);
  }
  call.AddMember("area", fields, alloc);
  // Without chosen items the member is omitted altogether, not sent as an empty array.
  if (!nodeIds.empty()) {
    json::Value list(rapidjson::kArrayType);
    for (const auto& id : nodeIds) list.PushBack(json::makeString(id, alloc), alloc);
    call.AddMember("nodeIds", list, alloc);
  }
  createAndApplyNodesArea(env, call, std::move(report), [&env, give](std::string result) {
    if (isNothing(result)) return give("null");
    rebuildGraph(env);
    // The result is already JSON text and is inserted as it stands; quoting it would turn the area
    // into a string.
    give(R"({"area":)" + result + "}");
  });
}

// The area's items now: applied nodes with a membership in force in it.
std::unordered_set<std::string> currentItems(OperationEnv& env, const std::string& areaId) {
  // A set, because the same membership can be found twice: in the node's areaMappings and in the
  // area's nodeMappings. Reading both also finds one that only one side of the store holds.
  std::unordered_set<std::string> out;
  auto addFrom = [&](const json::Value& m) {
    if (json::getString(m, "areaId") == areaId && json::getBool(m, "applied"))
      out.insert(json::getString(m, "nodeId"));
  };
  const json::Value* nodes = storeField(env, "nodes", "nodes");
  if (nodes && nodes->IsArray()) {
    for (const auto& n : nodes->GetArray()) {
      const json::Value* ms = json::member(n, "areaMappings");
      if (ms && ms->IsArray())
        for (const auto& m : ms->GetArray()) addFrom(m);
    }
  }
  const json::Value* areas = storeField(env, "areas", "areas");
  if (areas && areas->IsArray()) {
    for (const auto& a : areas->GetArray()) {
      if (json::getString(a, "id") != areaId) continue;
      const json::Value* ms = json::member(a, "nodeMappings");
      if (ms && ms->IsArray())
        for (const auto& m : ms->GetArray()) addFrom(m);
    }
  }
  return out;
}

// Turns the chosen items into the difference from the stored ones. With a and b in the area and b
// and c chosen, c is added, a is removed, and b causes no call.
void connectAreaItems(OperationEnv& env, const json::Value& args, MessageCallback report,
                      Give give) {
  const std::string areaId = idArg(args, "area");
  if (areaId.empty()) return give("null");
  const std::vector<std::string> chosen = idList(json::member(args, "nodeIds"));
  const std::unordered_set<std::string> now = currentItems(env, areaId);
  const std::unordered_set<std::string> chosenSet(chosen.begin(), chosen.end());
  std::vector<std::string> added, removed;
  for (const auto& id : chosen)
    if (!now.count(id)) added.push_back(id);
  for (const auto& id : now)
    if (!chosenSet.count(id)) removed.push_back(id);
  // One is counted for this function itself, besides one for each call to be made. It keeps an
  // answer that comes at once from finishing the work while the second call has yet to start. With
  // both additions and removals the count starts at 3.
  auto pending = std::make_shared<int>(1 + !added.empty() + !removed.empty());
  auto finish = [&env, pending, give](std::string) {
    // Only the last answer goes further, so the graph is built once, after both changes, and not
    // once per call.
    if (--*pending > 0) return;
    rebuildGraph(env);
    give("true");
  };
  // The arguments are a temporary that is gone after this statement, so the operation must have
  // taken what it needs by the time it returns.
  if (!added.empty()) applyAreaToNodes(env, areaNodesArgs(areaId, added), report, finish);
  if (!removed.empty()) removeAreaFromNodes(env, areaNodesArgs(areaId, removed), report, finish);
  // Gives back the function's own count. When nothing was added or removed it is the only one, so
  // the graph is rebuilt and "true" given right here.
  finish("");
}

}  // namespace

const std::vector<NamedStoreOperation>& explorerOperations() {
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid for callers.
  static const std::vector<NamedStoreOperation> list = {
      {"enterExplorer", enterExplorer},
      {"acceptAreaSuggestion", acceptAreaSuggestion},
      {"rejectAreaSuggestion", rejectAreaSuggestion},
      {"removeAreaItem", removeAreaItem},
      {"assignAreaToItems", assignAreaToItems},
      {"submitAreaForm", submitAreaForm},
      {"connectAreaItems", connectAreaItems},
      {"deleteAreaAndRebuild", deleteAreaAndRebuild},
      {"saveAreaChanges", saveAreaChanges},
      {"answerItemSuggestion", answerItemSuggestion},
  };
  return list;
}

}  // namespace corvexa::engine::operations
