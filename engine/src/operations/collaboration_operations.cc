// The operations of sharing a mind: its shares, invitations, their rights,
// removal, and joining by an invitation code. They report nothing and give
// nothing on failure.
#include <functional>
#include <optional>

#include "corvexa/engine/operations/mind_operations.h"
#include "corvexa/engine/services/collaboration.h"
#include "corvexa/engine/services/knowledge_base.h"
#include "corvexa/engine/store/merge.h"
#include "corvexa/model/encoding/jwt.h"
#include "corvexa/model/records/knowledge_base_token.h"
#include "operation_support.h"

namespace corvexa::engine::operations {
namespace {

using namespace support;

constexpr const char* kGroup = "collaboration";
constexpr const char* kJoinLater = "Try the invitation link later";

// A Collaboration service with a token fetched for mind `kbId`, which never
// becomes the current mind token; nullopt when there is none.
void withTokenFor(OperationEnv& env, const std::string& kbId,
                  std::function<void(std::optional<Collaboration>)> then) {
  auto kb = KnowledgeBase::create(env.api);
  if (!kb.isOk() || kbId.empty()) return then(std::nullopt);
  kb->openKnowledgeBase(kbId, true, [&env, then](ApiResult result) {
    if (!succeeded(result)) return then(std::nullopt);
    auto token = knowledgeBaseTokenFromJson(result.response->data());
    if (!token.isOk() || !jwt::decodePayload(token->kb_token).isOk()) return then(std::nullopt);
    auto service = Collaboration::create(env.api, token->kb_token);
    if (!service.isOk()) return then(std::nullopt);
    then(std::move(service.value()));
  });
}

// Gives the reply's data (a list, or JSON null as "null" when it carried
// none); nothing on failure.
ApiCallback giveData(Give done) {
  return [done](ApiResult result) {
    if (!succeeded(result)) return done("null");
    done(json::stringify(result.response->data()));
  };
}

}  // namespace

void getCollabList(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  Give done = whileBusy(env, kGroup, "list", std::move(give));
  withTokenFor(env, idArg(args, "kbId"), [done](std::optional<Collaboration> service) {
    if (!service) return done("null");
    service->list([done](ApiResult result) {
      if (!succeeded(result)) return done("null");
      const json::Value& data = result.response->data();
      done(data.IsArray() ? json::stringify(data) : "[]");
    });
  });
}

void collabInvite(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  Give done = whileBusy(env, kGroup, "invite", std::move(give));
  auto invite = collaborationInviteFromJson(memberOrNull(args, "invite"));
  if (!invite.isOk()) return done("null");
  auto shared = std::make_shared<ICollaborationInvite>(std::move(invite.value()));
  withTokenFor(env, idArg(args, "kbId"), [shared, done](std::optional<Collaboration> service) {
    if (!service) return done("null");
    service->invite(*shared, giveData(done));
  });
}

void collabUpdate(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  Give done = whileBusy(env, kGroup, "update-invite", std::move(give));
  std::string collaborationId = idArg(args, "collaborationId");
  auto permissions = collaborationPermissionsFromJson(memberOrNull(args, "permissions"));
  if (collaborationId.empty() || !permissions.isOk()) return done("null");
  auto shared = std::make_shared<ICollaborationPermissions>(std::move(permissions.value()));
  withTokenFor(env, idArg(args, "kbId"),
               [collaborationId, shared, done](std::optional<Collaboration> service) {
                 if (!service) return done("null");
                 service->update(collaborationId, *shared, giveData(done));
               });
}

void collabRemove(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  Give done = whileBusy(env, kGroup, "remove", std::move(give));
  std::string collaborationId = idArg(args, "collaborationId");
  if (collaborationId.empty()) return done("null");
  withTokenFor(env, idArg(args, "kbId"),
               [collaborationId, done](std::optional<Collaboration> service) {
                 if (!service) return done("null");
                 service->remove(collaborationId, giveData(done));
               });
}

// An answer without a mind (unknown, used or someone else's code) gives
// null and reports nothing: the caller tells the user the code was not
// found. A request that got no answer at all reports "Try the invitation
// link later", so the caller can tell the two apart.
void collabJoin(OperationEnv& env, const json::Value& args, MessageCallback report, Give give) {
  Give done = whileBusy(env, kGroup, "join", std::move(give));
  std::string code = idArg(args, "code");
  auto service = Collaboration::create(env.api);
  if (!service.isOk() || code.empty()) return done("null");
  service->join(code, [done, report](ApiResult result) {
    if (!result.ok()) {
      reportError(report, kJoinLater);
      return done("null");
    }
    if (result.response->err()) return done("null");
    const json::Value& data = result.response->data();
    done(data.IsObject() ? json::stringify(data) : "null");
  });
}

}  // namespace corvexa::engine::operations
