// The operations of items: read one whole, create (optionally with areas),
// change one field, delete one or many.
#include "corvexa/engine/operations/content_operations.h"
#include "corvexa/engine/services/area.h"
#include "corvexa/engine/services/node.h"
#include "corvexa/engine/store/content_changes.h"
#include "operation_support.h"

namespace corvexa::engine::operations {
namespace {

using namespace support;

// Goes to whileBusy with an action name. The single and the multiple form of an operation use the
// same action: both creations are "create" and both deletions "delete".
constexpr const char* kGroup = "nodes";

// The node to send for a creation: empty description and thumbnail left
// out; a missing name, colour and icon filled in ("New Node", a random
// colour, "NoteDefault"). A given empty name goes as it is.
json::Document creationBody(const json::Value& input) {
  json::ObjectBuilder body;
  // Tests for presence, not content: a name given as null or "" counts as given and gets no
  // default.
  auto given = [&](const char* name) { return json::member(input, name) != nullptr; };
  if (!given("name")) body.string("name", "New Node");
  if (!given("color")) body.string("color", randomColorName());
  if (!given("icon")) body.string("icon", "NoteDefault");
  body.copyMembersIf(input, [](std::string_view name, const json::Value& v) {
    // Only description and thumbnail are dropped when empty. For example {"name": "",
    // "description": ""} becomes a random colour, the icon "NoteDefault" and the name "".
    const bool emptyOptional = v.IsNull() || (v.IsString() && v.GetStringLength() == 0);
    return !(emptyOptional && (name == "description" || name == "thumbnail"));
  });
  return body.take();
}

// A copy of `node` with `contents` emptied, for the store.
json::Document withoutContents(const json::Value& node) {
  // Copied because the caller still needs the full node for its answer.
  json::Document copy = json::copyDocument(node);
  auto it = copy.FindMember("contents");
  if (it != copy.MemberEnd()) {
    it->value.SetArray();
  } else {
    // The member is added when missing, so a stored node has an array under "contents" either way.
    // The new member must use the copy's own allocator, which owns its memory.
    copy.AddMember("contents", json::Value(rapidjson::kArrayType), copy.GetAllocator());
  }
  return copy;
}

// Sends the creation of `input`; `then` gets the new node (a document of its
// own), or is not called when the creation failed (reported).
void sendCreation(OperationEnv& env, const json::Value& input, MessageCallback report, Give done,
                  std::function<void(json::Document)> then) {
  // On failure this answers `done` with "null" itself. On success it does not call `done`; that is
  // left to `then`, which must do so on each of its paths.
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
    // `data` points into the response, which ends with this callback, so `then` is given a copy it
    // can keep.
    then(json::copyDocument(*data));
  });
}

}  // namespace

json::Document nodeCreationBody(const json::Value& input) { return creationBody(input); }

// False means that nothing was sent and `done` will not be called, so the caller has to report and
// answer itself, as getNode does.
bool sendNodeRead(OperationEnv& env, const std::string& id, ApiCallback done) {
  auto node = Node::create(env.api);
  if (id.empty() || !node.isOk()) return false;
  node->get(id, std::move(done));
  return true;
}

void takeNodeRead(OperationEnv& env, ApiResult r, MessageCallback report, Give give) {
  const json::Value* data = dataObject(r);
  if (!data) {
    reportFailure(report, kFailedToGetItem, r);
    return give("null");
  }
  // Its relations, outgoing then incoming, added or updated.
  std::vector<const json::Value*> links;
  for (const char* name : {"outgoingLinks", "incomingLinks"}) {
    const json::Value* list = json::member(*data, name);
    if (!list || !list->IsArray()) continue;
    // Only pointers into the response are collected; they are used by the dispatch below, before
    // the response is changed.
    for (const auto& rel : list->GetArray()) links.push_back(&rel);
  }
  if (!links.empty()) dispatch(env, "relations/addOrUpdateRelations", json::listOf(links));
  // Must come before the contents are emptied: this text is the answer, and taken later it would
  // lack the body.
  std::string whole = json::stringify(*data);
  // The store keeps the node without its body: the answer is ours, so the
  // body is emptied in place rather than copied first (it can be megabytes).
  json::Value& node = r.response->body["data"];
  auto contents = node.FindMember("contents");
  if (contents != node.MemberEnd()) {
    contents->value.SetArray();
  } else {
    node.AddMember("contents", json::Value(rapidjson::kArrayType), r.response->body.GetAllocator());
  }
  content::updateReadNode(env.store, node);
  give(std::move(whole));
}

void getNode(OperationEnv& env, const json::Value& args, MessageCallback report, Give give) {
  // `give` is moved away here, so every path below has to answer through `done`.
  Give done = whileBusy(env, kGroup, "get", std::move(give));
  std::string id = idArg(args, "id");
  auto answer = [&env, report, done](ApiResult r) {
    takeNodeRead(env, std::move(r), report, done);
  };
  if (!sendNodeRead(env, id, answer)) {
    reportError(report, kFailedToGetItem);
    return done("null");
  }
}

void createNode(OperationEnv& env, const json::Value& args, MessageCallback report, Give give) {
  Give done = whileBusy(env, kGroup, "create", std::move(give));
  sendCreation(env, args, report, done, [&env, done](json::Document created) {
    // The store gets the node before the caller is answered, so the caller can already find it
    // there.
    content::addNode(env.store, created);
    markOnboardingDone(env, "CREATE_NOTE");
    done(json::stringify(created));
  });
}

void createNodeAndApplyAreas(OperationEnv& env, const json::Value& args, MessageCallback report,
                             Give give) {
  Give done = whileBusy(env, kGroup, "create", std::move(give));
  // Read out now because the callbacks run later, when `args` may no longer exist.
  std::vector<std::string> areaIds = idList(json::member(args, "areas"));
  sendCreation(
      env, memberOrNull(args, "node"), report, done,
      [&env, report, done, areaIds](json::Document created) {
        // Marked as soon as the node exists, whatever becomes of the areas.
        markOnboardingDone(env, "CREATE_NOTE");
        // Shared because the last callback needs the node after this one has returned, and a
        // rapidjson document cannot be copied into it.
        auto node = std::make_shared<json::Document>(std::move(created));
        auto area = Area::create(env.api);
        if (!area.isOk()) {
          reportError(report, kFailedToCreateItem);
          return done("null");
        }
        const std::string nodeId = idOf(node.get());
        // The same body serves each area's request, so it is built once and kept alive by the
        // closure.
        auto body =
            std::make_shared<json::Document>(applyMembershipBody(env.api.settings.applicationName));
        Area service = area.value();
        sendAll(
            areaIds.size(),
            [service, areaIds, nodeId, body](size_t i, ApiCallback cb) mutable {
              service.applyAreaToNode(areaIds[i], nodeId, *body, std::move(cb));
            },
            [&env, report, done, node](std::vector<ApiResult>& results) {
              std::vector<const json::Value*> made;
              // One failed area fails the whole operation: if the second of three is refused, the
              // answer is "null", although the first membership may have been made.
              for (const auto& r : results) {
                if (!r.ok()) {
                  // The node exists on the server; it reaches the
                  // store when the mind is opened again.
                  reportFailure(report, kFailedToCreateItem, r);
                  return done("null");
                }
                if (const json::Value* m = dataObject(r)) made.push_back(m);
              }
              // Stored with the memberships made, on both sides.
              auto& alloc = node->GetAllocator();
              // AddMember does not look for an existing key, so without the erasure the node would
              // hold "areaMappings" twice.
              node->EraseMember("areaMappings");
              // The memberships still belong to `results`, so they are copied into the node's own
              // memory.
              node->AddMember("areaMappings", json::deepCopy(json::listOf(made), alloc), alloc);
              content::addNode(env.store, *node);
              if (!made.empty()) markOnboardingDone(env, "ASSIGN_AREA");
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
  // The id of the arguments wins over one among the changes: id "5" with changes {"id": "9",
  // "name": "A"} sends id "5" and name "A".
  json::Document body = json::ObjectBuilder().string("id", id).copyMembers(changes, {"id"}).take();
  // Worked out before sending, since `changes` refers to the arguments and may be gone when the
  // answer comes.
  const bool setsIcon = json::member(changes, "icon") != nullptr;
  node->update(id, body, [&env, report, done, setsIcon](ApiResult r) {
    const json::Value* data = dataObject(r);
    if (!data) {
      reportFailure(report, kFailedToUpdateItem, r);
      return done("null");
    }
    // The store and the caller get different versions: the store one with empty contents, the
    // caller the node as the server returned it.
    dispatch(env, "nodes/updateNode", withoutContents(*data));
    const json::Value* iconRef = json::member(*data, "iconRef");
    // The icon library is touched only when this change set an icon and the server sent back its
    // reference.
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
    // The store is changed only after the server has confirmed, so a failed deletion leaves the
    // node visible.
    content::removeNodes(env.store, {id});
    done("true");
  });
}

// Takes a plain array of ids. The deletions are separate requests, and the store is updated once,
// after all have been answered without a failure.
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
        std::vector<std::string> deleted;
        for (const auto& r : results) {
          if (!succeeded(r)) {
            // Those deleted before the failure stay until the mind is
            // opened again.
            reportFailure(report, kFailedToDeleteItems, r);
            return done("false");
          }
          // The ids to remove are taken from the records the server returns, not from the request;
          // an answer without a record adds none.
          const json::Value* record = json::member(r.response->data(), "deletedRecord");
          std::string id = record ? idOf(record) : std::string();
          if (!id.empty()) deleted.push_back(std::move(id));
        }
        content::removeNodes(env.store, deleted);
        done("true");
      });
}

}  // namespace corvexa::engine::operations
