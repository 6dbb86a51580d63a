// The operations of minds: list, open (syncKB), clear, create, change,
// delete, and the stock pictures.
#include <memory>

#include "corvexa/engine/operations/mind_operations.h"
#include "corvexa/engine/services/knowledge_base.h"
#include "corvexa/engine/store/merge.h"
#include "corvexa/model/encoding/jwt.h"
#include "corvexa/model/records/knowledge_base_token.h"
#include "corvexa/model/time/timestamp.h"
#include "operation_support.h"

namespace corvexa::engine::operations {
namespace {

using namespace support;

// Runs the operations on minds. Each request goes through the KnowledgeBase service, its answer is
// dispatched to the store's slices, and the caller's give callback gets the outcome as JSON text.
// Changing or deleting a mind takes two steps, since the mind is opened first to obtain its token.
// Opening one for display adds two parallel reads, and the store is filled only when both are
// back. The callbacks hold env by reference, so it must outlive the requests in flight.
constexpr const char* kGroup = "knowledgeBases";

// clearKB: the open mind, its claims, nodes, areas and area graph, the
// redraw signal and the assistant's conversations. The list of minds, the
// icon definitions, the relations, the stock pictures and the current mind
// token stay.
void clearOpenMind(OperationEnv& env) {
  dispatchText(env, "knowledgeBases/setKnowledgeBase", "null");
  dispatchText(env, "knowledgeBases/setKnowledgeBasePermission", "null");
  // The nodes slice takes its list wrapped in an object, while the areas slice takes a bare list.
  // storeOpenedMind builds the same two shapes.
  dispatchText(env, "nodes/setNodes", R"({"nodes":[]})");
  dispatchText(env, "areas/setAreas", "[]");
  dispatchText(env, "areas/setAreaGraph", "null");
  dispatchText(env, "knowledgeBases/setLastUpdate", "null");
  dispatchText(env, "quillarion/setConversation", "null");
  dispatchText(env, "quillarion/setConversations", "[]");
}

// The member `name` of `object`, moved out (an empty list when it is not a
// list).
json::Value takeList(json::Value& object, const char* name) {
  json::Value out(rapidjson::kArrayType);
  auto it = object.FindMember(name);
  // Swap moves the list without copying and leaves an empty one behind, so the member still exists
  // afterwards. The moved elements still live in the source document's allocator and are valid
  // only as long as that document is.
  if (it != object.MemberEnd() && it->value.IsArray()) out.Swap(it->value);
  return out;
}

// What an opening has read so far.
struct Opening {
  // Both answers start empty, which means "not back yet". A failed answer fills its field too, so
  // the wait ends on arrival and success is judged later.
  std::optional<ApiResult> compact;
  std::optional<ApiResult> icons;
  json::Document claims;
};

// Step 6 of an opening: stores what was read, in order. False when the reads
// do not hold a mind. The open mind is kept without its nodes, areas and
// relations, which go to their own slices: a second copy of the whole
// content would double the memory and the stored state of a large mind, and
// could push the stored list of minds and the permission claims past the
// page's storage limit.
bool storeOpenedMind(OperationEnv& env, Opening& opening) {
  // Both reads must have succeeded, so a failed icon read alone fails the opening. The checks up
  // to the mind object come before the first dispatch, so a false result means that nothing was
  // stored here.
  if (!succeeded(*opening.compact) || !succeeded(*opening.icons)) return false;
  json::Document& body = opening.compact->response->body;
  auto data = body.FindMember("data");
  if (data == body.MemberEnd() || !data->value.IsObject()) return false;
  json::Value& mind = data->value;
  // The wrapper for the nodes uses the body's own allocator because the list moved into it was
  // allocated there.
  auto& alloc = body.GetAllocator();
  json::Value relations = takeList(mind, "relations");
  json::Value nodes(rapidjson::kObjectType);
  nodes.AddMember("nodes", takeList(mind, "nodes"), alloc);
  json::Value areas = takeList(mind, "areas");
  // Removes the members that takeList left behind, whether emptied or not a list at all. For
  // example, {"id":"m1","nodes":[a,b],"areas":[]} becomes the mind {"id":"m1"}, the nodes payload
  // {"nodes":[a,b]} and the areas payload [].
  for (const char* name : {"relations", "nodes", "areas"}) mind.RemoveMember(name);

  env.store.dispatch("knowledgeBases/setKnowledgeBase", mind);
  env.store.dispatch("knowledgeBases/setKnowledgeBasePermission", opening.claims);
  const json::Value& icons = opening.icons->response->data();
  if (icons.IsArray()) {
    // Icon data that is not a list does not fail the opening; it is stored as an empty list, so
    // definitions from an earlier mind do not linger.
    env.store.dispatch("knowledgeBases/setKBIconLibs", icons);
  } else {
    dispatchText(env, "knowledgeBases/setKBIconLibs", "[]");
  }
  env.store.dispatch("relations/setRelations", relations);
  env.store.dispatch("nodes/setNodes", nodes);
  env.store.dispatch("areas/setAreas", areas);
  // A missing or unreadable updatedAt leaves lastUpdate null, and the null is dispatched as well,
  // replacing the value of the mind open before.
  auto updated = parseIsoTimestamp(json::getString(mind, "updatedAt"));
  json::Value lastUpdate;
  if (updated) lastUpdate.SetInt64(*updated);
  env.store.dispatch("knowledgeBases/setLastUpdate", lastUpdate);
  dispatchText(env, "quillarion/setConversation", "null");
  dispatchText(env, "quillarion/setConversations", "[]");
  return true;
}

// The mind token of a token reply, if it holds one.
std::optional<std::string> tokenOf(const ApiResult& result) {
  if (!succeeded(result)) return std::nullopt;
  auto token = knowledgeBaseTokenFromJson(result.response->data());
  // A token counts only if its payload can be decoded. syncKB relies on this when it decodes the
  // same token again and takes the value unchecked.
  if (!token.isOk() || !jwt::decodePayload(token->kb_token).isOk()) return std::nullopt;
  return token->kb_token;
}

}  // namespace

// Replaces the stored list of minds with the answer. A failed request is reported and leaves the
// stored list alone, while a successful answer that is not a list empties it.
void listKBs(OperationEnv& env, const json::Value&, MessageCallback report, Give give) {
  Give done = whileBusy(env, kGroup, "list", std::move(give));
  auto kb = KnowledgeBase::create(env.api);
  if (!kb.isOk()) {
    reportError(report, kFailedToGetMinds);
    return done("null");
  }
  kb->listUserKbs([&env, report, done](ApiResult result) {
    if (!succeeded(result)) {
      reportError(report, kFailedToGetMinds);
      return done("null");
    }
    const json::Value& data = result.response->data();
    if (!data.IsArray()) {
      dispatchText(env, "knowledgeBases/setKnowledgeBases", "[]");
      return done("[]");
    }
    env.store.dispatch("knowledgeBases/setKnowledgeBases", data);
    done(json::stringify(data));
  });
}

void openMind(OperationEnv& env, const std::string& id, bool clearFirst,
              std::function<void()> withToken, Give give) {
  dispatchText(env, "knowledgeBases/setSynchronizing", "true");
  if (clearFirst) clearOpenMind(env);

  auto finish = [&env, give](bool opened) {
    if (!opened) clearOpenMind(env);
    env.api.scheduler.setTimeout(
        [&env] { dispatchText(env, "knowledgeBases/setSynchronizing", "false"); },
        kSynchronizingSettleMs);
    give(opened ? "true" : "null");
  };
  auto kb = KnowledgeBase::create(env.api);
  if (!kb.isOk() || id.empty()) return finish(false);
  KnowledgeBase service = kb.value();
  service.openKnowledgeBase(id, false,
                            [&env, id, service, finish, withToken](ApiResult result) mutable {
                              auto token = tokenOf(result);
                              if (!token) return finish(false);
                              auto opening = std::make_shared<Opening>();
                              opening->claims = jwt::decodePayload(*token).value();
                              auto joined = [&env, opening, finish] {
                                if (!opening->compact || !opening->icons) return;
                                finish(storeOpenedMind(env, *opening));
                              };
                              service.getCompact(id, [opening, joined](ApiResult r) {
                                opening->compact = std::move(r);
                                joined();
                              });
                              service.getKnowledgeBaseIcons(id, [opening, joined](ApiResult r) {
                                opening->icons = std::move(r);
                                joined();
                              });
                              if (withToken) withToken();
                            });
}

void syncKB(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  openMind(env, idArg(args, "id"), json::getBool(args, "clearFirst"), nullptr, std::move(give));
}

void clearKB(OperationEnv& env, const json::Value&, MessageCallback, Give give) {
  clearOpenMind(env);
  give("null");
}

void createKB(OperationEnv& env, const json::Value& args, MessageCallback report, Give give) {
  Give done = whileBusy(env, kGroup, "create", std::move(give));
  auto input = knowledgeBaseInputFromJson(args);
  auto kb = KnowledgeBase::create(env.api);
  if (!input.isOk() || !kb.isOk()) {
    reportError(report, kFailedToCreateMind);
    return done("null");
  }
  kb->createKnowledgeBase(input.value(), [&env, report, done](ApiResult result) {
    if (!succeeded(result)) {
      reportError(report, kFailedToCreateMind);
      return done("null");
    }
    const json::Value& data = result.response->data();
    // A successful answer without an object stores nothing and gives "null" without a report.
    if (!data.IsObject()) return done("null");
    env.store.dispatch("knowledgeBases/addKnowledgeBase", data);
    done(json::stringify(data));
  });
}

void updateKB(OperationEnv& env, const json::Value& args, MessageCallback report, Give give) {
  auto parsed = knowledgeBaseInputFromJson(args);
  if (parsed.isOk() && (!parsed->id || parsed->id->empty())) return give("null");
  Give done = whileBusy(env, kGroup, "update", std::move(give));
  auto kb = KnowledgeBase::create(env.api);
  if (!parsed.isOk() || !kb.isOk()) {
    reportError(report, kFailedToUpdateMind);
    return done("null");
  }
  auto input = std::make_shared<IKnowledgeBaseInput>(std::move(parsed.value()));
  KnowledgeBase service = kb.value();
  service.openKnowledgeBase(
      *input->id, true, [&env, input, service, report, done](ApiResult opened) mutable {
        if (!tokenOf(opened)) {
          reportError(report, kFailedToUpdateMind);
          return done("null");
        }
        // The service now carries the token fetched for this mind alone.
        service.updateKnowledgeBase(*input, [&env, report, done](ApiResult result) {
          if (!succeeded(result)) {
            reportError(report, kFailedToUpdateMind);
            return done("null");
          }
          const json::Value& data = result.response->data();
          if (!data.IsObject()) return done("null");
          env.store.dispatch("knowledgeBases/updateKnowledgeBase", data);
          setLastUpdateNow(env);
          done(json::stringify(data));
        });
      });
}

void deleteKB(OperationEnv& env, const json::Value& args, MessageCallback report, Give give) {
  std::string id = idArg(args, "id");
  Give done = whileBusy(env, kGroup, "delete", std::move(give));
  auto kb = KnowledgeBase::create(env.api);
  if (!kb.isOk() || id.empty()) {
    reportError(report, kFailedToDeleteMind);
    return done("null");
  }
  KnowledgeBase service = kb.value();
  service.openKnowledgeBase(id, true, [&env, id, service, report, done](ApiResult opened) mutable {
    auto token = tokenOf(opened);
    if (!token) {
      reportError(report, kFailedToDeleteMind);
      return done("null");
    }
    service.deleteKnowledgeBase(id, token, [&env, id, report, done](ApiResult result) {
      if (!succeeded(result)) {
        reportError(report, kFailedToDeleteMind);
        return done("null");
      }
      json::Value idValue(rapidjson::StringRef(id.data(), id.size()));
      env.store.dispatch("knowledgeBases/removeKnowledgeBase", idValue);
      done("true");
    });
  });
}

// Each failure gives "[]" without a report, so the caller gets a list in any case. Only a
// successful answer changes the stored pictures; one that is not a list empties them.
void getKBStaticImages(OperationEnv& env, const json::Value&, MessageCallback, Give give) {
  Give done = whileBusy(env, kGroup, "static-images", std::move(give));
  auto kb = KnowledgeBase::create(env.api);
  if (!kb.isOk()) return done("[]");
  kb->getStaticImages([&env, done](ApiResult result) {
    if (!succeeded(result)) return done("[]");
    const json::Value& data = result.response->data();
    if (!data.IsArray()) {
      dispatchText(env, "knowledgeBases/setKBStaticImages", "[]");
      return done("[]");
    }
    env.store.dispatch("knowledgeBases/setKBStaticImages", data);
    done(json::stringify(data));
  });
}

}  // namespace corvexa::engine::operations
