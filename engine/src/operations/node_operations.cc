// The operations of items: read one whole, create (optionally with areas),
// change one field, delete one or many.
#include <random>

#include "content_support.h"
#include "corvexa/engine/operations/content_operations.h"
#include "corvexa/engine/services/area.h"
#include "corvexa/engine/services/node.h"
#include "corvexa/engine/store/json_slice.h"
#include "corvexa/model/vocab/color.h"

namespace corvexa::engine::operations {
namespace content {

const json::Value* storeField(OperationEnv& env, std::string_view slice, std::string_view field) {
  const auto* s = dynamic_cast<const JsonSlice*>(env.store.slice(slice));
  return s ? s->get(field) : nullptr;
}

namespace {
std::function<double()>& randomSource() {
  static std::function<double()> source;
  return source;
}
}  // namespace

std::string randomColorName() {
  auto& source = randomSource();
  if (!source) source = seededRandom(std::random_device{}());
  return std::string(colorName(getRandomColor(source)));
}

}  // namespace content

void setContentRandomSource(std::function<double()> random) {
  content::randomSource() = std::move(random);
}

namespace {

using namespace content;

constexpr const char* kGroup = "nodes";

// The node to send for a creation: empty description and thumbnail left
// out; a missing name, colour and icon filled in ("New Node", a random
// colour, "NoteDefault"). A given empty name goes as it is.
json::Document creationBody(const json::Value& input) {
  json::Document body(rapidjson::kObjectType);
  auto& alloc = body.GetAllocator();
  auto given = [&](const char* name) { return json::member(input, name) != nullptr; };
  if (!given("name")) body.AddMember("name", "New Node", alloc);
  if (!given("color")) body.AddMember("color", json::makeString(randomColorName(), alloc), alloc);
  if (!given("icon")) body.AddMember("icon", "NoteDefault", alloc);
  for (auto it = input.MemberBegin(); it != input.MemberEnd(); ++it) {
    std::string_view name(it->name.GetString(), it->name.GetStringLength());
    if (name == "description" || name == "thumbnail") {
      const json::Value& v = it->value;
      if (v.IsNull() || (v.IsString() && v.GetStringLength() == 0)) continue;
    }
    body.AddMember(json::Value(it->name, alloc), json::deepCopy(it->value, alloc), alloc);
  }
  return body;
}

// A copy of `node` with `contents` emptied, for the store.
json::Document withoutContents(const json::Value& node) {
  json::Document copy;
  static_cast<json::Value&>(copy) = json::deepCopy(node, copy.GetAllocator());
  auto it = copy.FindMember("contents");
  if (it != copy.MemberEnd()) {
    it->value.SetArray();
  } else {
    copy.AddMember("contents", json::Value(rapidjson::kArrayType), copy.GetAllocator());
  }
  return copy;
}

// Sends the creation of `input`; `then` gets the new node (a document of its
// own), or is not called when the creation failed (reported).
void sendCreation(OperationEnv& env, const json::Value& input, MessageCallback report, Give done,
                  std::function<void(json::Document)> then) {
  auto node = Node::create(env.api);
  if (!input.IsObject() || !node.isOk()) {
    reportError(report, kFailedToCreateItem);
    return done("null");
  }
  json::Document body = creationBody(input);
  node->create(body, [report, done, then](ApiResult r) {
    const json::Value* data = dataObject(r);
    if (!data) {
      reportFailure(report, kFailedToCreateItem, r);
      return done("null");
    }
    json::Document created;
    static_cast<json::Value&>(created) = json::deepCopy(*data, created.GetAllocator());
    then(std::move(created));
  });
}

}  // namespace

void getNode(OperationEnv& env, const json::Value& args, MessageCallback report, Give give) {
  Give done = whileBusy(env, kGroup, "get", std::move(give));
  std::string id = idArg(args, "id");
  auto node = Node::create(env.api);
  if (id.empty() || !node.isOk()) {
    reportError(report, kFailedToGetItem);
    return done("null");
  }
  node->get(id, [&env, report, done](ApiResult r) {
    const json::Value* data = dataObject(r);
    if (!data) {
      reportFailure(report, kFailedToGetItem, r);
      return done("null");
    }
    // Its relations, outgoing then incoming, added or updated.
    json::Document links(rapidjson::kArrayType);
    for (const char* name : {"outgoingLinks", "incomingLinks"}) {
      const json::Value* list = json::member(*data, name);
      if (!list || !list->IsArray()) continue;
      for (const auto& rel : list->GetArray())
        links.PushBack(json::deepCopy(rel, links.GetAllocator()), links.GetAllocator());
    }
    if (!links.Empty()) dispatch(env, "relations/addOrUpdateRelations", links);
    dispatch(env, "nodes/updateNode", withoutContents(*data));
    if (const json::Value* ms = json::member(*data, "areaMappings"); ms && ms->IsArray()) {
      dispatch(env, "areas/addOrUpdateAreaMappings", *ms);
    }
    done(json::stringify(*data));
  });
}

void createNode(OperationEnv& env, const json::Value& args, MessageCallback report, Give give) {
  Give done = whileBusy(env, kGroup, "create", std::move(give));
  sendCreation(env, args, report, done, [&env, done](json::Document created) {
    dispatch(env, "nodes/addNode", created);
    markOnboardingDone(env, "CREATE_NOTE");
    done(json::stringify(created));
  });
}

void createNodeAndApplyAreas(OperationEnv& env, const json::Value& args, MessageCallback report,
                             Give give) {
  Give done = whileBusy(env, kGroup, "create", std::move(give));
  std::vector<std::string> areaIds = idList(json::member(args, "areas"));
  sendCreation(env, memberOrNull(args, "node"), report, done,
               [&env, report, done, areaIds](json::Document created) {
                 markOnboardingDone(env, "CREATE_NOTE");
                 auto node = std::make_shared<json::Document>(std::move(created));
                 auto area = Area::create(env.api);
                 if (!area.isOk()) {
                   reportError(report, kFailedToCreateItem);
                   return done("null");
                 }
                 const std::string nodeId = idOf(node.get());
                 auto body = std::make_shared<json::Document>(
                     applyMembershipBody(env.api.settings.applicationName));
                 Area service = area.value();
                 sendAll(
                     areaIds.size(),
                     [service, areaIds, nodeId, body](size_t i, ApiCallback cb) mutable {
                       service.applyAreaToNode(areaIds[i], nodeId, *body, std::move(cb));
                     },
                     [&env, report, done, node](std::vector<ApiResult>& results) {
                       std::vector<const json::Value*> made;
                       for (const auto& r : results) {
                         if (!r.ok()) {
                           // The node exists on the server; it reaches the
                           // store when the mind is opened again.
                           reportFailure(report, kFailedToCreateItem, r);
                           return done("null");
                         }
                         if (const json::Value* m = dataObject(r)) made.push_back(m);
                       }
                       json::Document memberships = listOf(made);
                       if (!made.empty()) {
                         dispatch(env, "areas/addAreaNodeMappings", memberships);
                         markOnboardingDone(env, "ASSIGN_AREA");
                       }
                       auto& alloc = node->GetAllocator();
                       json::Value list = json::deepCopy(memberships, alloc);
                       node->EraseMember("areaMappings");
                       node->AddMember("areaMappings", list, alloc);
                       dispatch(env, "nodes/addNode", *node);
                       done(json::stringify(*node));
                     });
               });
}

void updateNodeField(OperationEnv& env, const json::Value& args, MessageCallback report,
                     Give give) {
  Give done = whileBusy(env, kGroup, "update", std::move(give));
  std::string id = idArg(args, "id");
  const json::Value& changes = memberOrNull(args, "changes");
  auto node = Node::create(env.api);
  if (id.empty() || !changes.IsObject() || !node.isOk()) {
    reportError(report, kFailedToUpdateItem);
    return done("null");
  }
  json::Document body(rapidjson::kObjectType);
  auto& alloc = body.GetAllocator();
  body.AddMember("id", json::makeString(id, alloc), alloc);
  for (auto it = changes.MemberBegin(); it != changes.MemberEnd(); ++it) {
    if (std::string_view(it->name.GetString(), it->name.GetStringLength()) == "id") continue;
    body.AddMember(json::Value(it->name, alloc), json::deepCopy(it->value, alloc), alloc);
  }
  const bool setsIcon = json::member(changes, "icon") != nullptr;
  node->update(id, body, [&env, report, done, setsIcon](ApiResult r) {
    const json::Value* data = dataObject(r);
    if (!data) {
      reportFailure(report, kFailedToUpdateItem, r);
      return done("null");
    }
    dispatch(env, "nodes/updateNode", withoutContents(*data));
    const json::Value* iconRef = json::member(*data, "iconRef");
    if (setsIcon && iconRef && iconRef->IsObject())
      dispatch(env, "knowledgeBases/addKBIconLib", *iconRef);
    done(json::stringify(*data));
  });
}

void deleteNode(OperationEnv& env, const json::Value& args, MessageCallback report, Give give) {
  Give done = whileBusy(env, kGroup, "delete", std::move(give));
  std::string id = idOf(&args);
  auto node = Node::create(env.api);
  if (id.empty() || !node.isOk()) {
    reportError(report, kFailedToDeleteItem);
    return done("false");
  }
  node->deleteNode(id, [&env, report, done, id](ApiResult r) {
    if (!succeeded(r)) {
      reportFailure(report, kFailedToDeleteItem, r);
      return done("false");
    }
    json::Value idValue(rapidjson::StringRef(id.data(), id.size()));
    dispatch(env, "nodes/removeNode", idValue);
    json::Document ids(rapidjson::kArrayType);
    ids.PushBack(json::makeString(id, ids.GetAllocator()), ids.GetAllocator());
    dispatch(env, "areas/removeNodeMappingsByNodeIds", ids);
    done("true");
  });
}

void deleteNodes(OperationEnv& env, const json::Value& args, MessageCallback report, Give give) {
  Give done = whileBusy(env, kGroup, "delete", std::move(give));
  std::vector<std::string> ids = idList(&args);
  auto node = Node::create(env.api);
  if (!args.IsArray() || !node.isOk()) {
    reportError(report, kFailedToDeleteItems);
    return done("false");
  }
  Node service = node.value();
  sendAll(
      ids.size(),
      [service, ids](size_t i, ApiCallback cb) mutable {
        service.deleteNode(ids[i], std::move(cb));
      },
      [&env, report, done](std::vector<ApiResult>& results) {
        json::Document deleted(rapidjson::kArrayType);
        for (const auto& r : results) {
          if (!succeeded(r)) {
            // Those deleted before the failure stay until the mind is
            // opened again.
            reportFailure(report, kFailedToDeleteItems, r);
            return done("false");
          }
          const json::Value* record = json::member(r.response->data(), "deletedRecord");
          std::string id = record ? idOf(record) : std::string();
          if (!id.empty())
            deleted.PushBack(json::makeString(id, deleted.GetAllocator()), deleted.GetAllocator());
        }
        if (!deleted.Empty()) {
          dispatch(env, "nodes/removeNodes", deleted);
          dispatch(env, "areas/removeNodeMappingsByNodeIds", deleted);
        }
        done("true");
      });
}

}  // namespace corvexa::engine::operations
