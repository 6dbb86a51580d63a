/*
 * Lists, creates, opens, changes, exports and deletes knowledge bases over HTTP. The client and
 * the context pointer live in a shared State, so that openKnowledgeBase can replace the client
 * once the token of the opened base arrives. Deleting depends on such a token: it must name the
 * very base to be deleted, whether it is passed in or already held by the client.
 */
#include "corvexa/engine/services/knowledge_base.h"

#include "corvexa/engine/http/url.h"
#include "corvexa/engine/services/service_tokens.h"
#include "corvexa/model/encoding/jwt.h"
#include "corvexa/model/records/knowledge_base_token.h"

namespace corvexa::engine {
namespace {

// `rest` is added without encoding and brings its own slash: "a b" with "/icons" gives
// "knowledge-base/a%20b/icons".
std::string mindPath(const std::string& id, const char* rest = "") {
  return "knowledge-base/" + encodeUriComponent(id) + rest;
}

// Answers `done` with a failure on the next turn, without a request.
void refuse(ApiContext& context, const std::string& message, const std::string& path,
            ApiCallback done) {
  HttpFailure failure;
  failure.message = message;
  failure.code = kErrBadOption;
  // Fixed, because deleteKnowledgeBase is the only caller; another kind of request would need its
  // own method here.
  failure.method = "DELETE";
  failure.path = path;
  // Goes through the scheduler so that `done` is not called from inside deleteKnowledgeBase.
  context.scheduler.setTimeout(
      [failure, done] {
        ApiResult result;
        result.failure = failure;
        done(std::move(result));
      },
      0);
}

}  // namespace

MultipartForm knowledgeBaseForm(const IKnowledgeBaseInput& input) {
  MultipartForm form;
  for (auto& [name, value] : knowledgeBaseInputTextParts(input)) {
    FormPart part;
    part.name = name;
    part.data = value;
    form.parts.push_back(std::move(part));
  }
  // The file is optional and follows the text parts.
  if (input.file) {
    FormPart part;
    part.name = "file";
    part.isFile = true;
    part.fileName = input.file->fileName;
    part.contentType = input.file->contentType;
    part.blobRef = input.file->blobRef;
    part.data = input.file->data;
    form.parts.push_back(std::move(part));
  }
  return form;
}

Result<KnowledgeBase> KnowledgeBase::create(ApiContext& context) {
  auto api = userTokenApi(context, context.auth.kbToken(), kNoUser);
  if (!api.isOk()) return api.status();
  // State keeps a plain pointer, so the context must outlive each KnowledgeBase and its open
  // requests.
  return KnowledgeBase(std::make_shared<State>(State{&context, std::move(api.value())}));
}

void KnowledgeBase::listUserKbs(ApiCallback done) {
  state_->api.getAll("knowledge-base/accessible", json::Value(), std::move(done));
}

void KnowledgeBase::createKnowledgeBase(const IKnowledgeBaseInput& input, ApiCallback done) {
  state_->api.uploadFile("knowledge-base", knowledgeBaseForm(input), {}, std::move(done));
}

void KnowledgeBase::getKnowledgeBase(const std::string& id, ApiCallback done) {
  state_->api.get(mindPath(id), json::Value(), std::move(done));
}

void KnowledgeBase::openKnowledgeBase(const std::string& id, bool doNotSet, ApiCallback done) {
  // The callback holds the state and not `this`, so the KnowledgeBase may be gone before the
  // answer.
  std::shared_ptr<State> state = state_;
  state->api.get(mindPath(id, "/token"), json::Value(), [state, doNotSet, done](ApiResult result) {
    if (result.ok()) {
      auto token = knowledgeBaseTokenFromJson(result.response->data());
      // A token that cannot be decoded is not taken up, yet `done` still gets the HTTP result as
      // it came.
      if (token.isOk() && jwt::decodePayload(token->kb_token).isOk()) {
        ApiContext& context = *state->context;
        state->api = CoreApi(context, state->api.userToken(), token->kb_token);
        // With doNotSet the token stays in this client, and the rest of the program keeps its
        // current base.
        if (!doNotSet) context.auth.setKbToken(token->kb_token);
      }
    }
    done(std::move(result));
  });
}

void KnowledgeBase::getCompact(const std::string& id, ApiCallback done) {
  state_->api.get(mindPath(id, "/compact"), json::Value(), std::move(done));
}

void KnowledgeBase::getKnowledgeBaseIcons(const std::string& id, ApiCallback done) {
  state_->api.getAll(mindPath(id, "/icons"), json::Value(), std::move(done));
}

void KnowledgeBase::updateKnowledgeBase(const IKnowledgeBaseInput& input, ApiCallback done) {
  // Needs input.id, since without it the path names no base.
  state_->api.patchForm(mindPath(input.id.value_or("")), knowledgeBaseForm(input), std::move(done));
}

void KnowledgeBase::deleteKnowledgeBase(const std::string& id, std::optional<std::string> token,
                                        ApiCallback done) {
  ApiContext& context = *state_->context;
  std::string path = mindPath(id);
  if (!token) token = state_->api.kbToken();
  if (!token) return refuse(context, kNoMindToken, path, std::move(done));
  // Compares the base named in the token with the id before sending, so a token left from another
  // base is refused without a request.
  auto claims = knowledgeBasePermissionFromToken(*token);
  if (!claims.isOk() || claims->kbUuid != id)
    return refuse(context, kWrongMind, path, std::move(done));
  // A client for this one call carries the token, and the shared one keeps its own.
  CoreApi(context, state_->api.userToken(), token).del(path, json::Value(), std::move(done));
}

void KnowledgeBase::getStaticImages(ApiCallback done) {
  state_->api.getAll("knowledge-base/static-images", json::Value(), std::move(done));
}

void KnowledgeBase::getShareOrigin(ApiCallback done) {
  state_->api.getAll("knowledge-base/share-origin", json::Value(), std::move(done));
}

void KnowledgeBase::getExport(const std::string& id, ApiCallback done) {
  state_->api.get(mindPath(id, "/export"), json::Value(), std::move(done));
}

}  // namespace corvexa::engine
