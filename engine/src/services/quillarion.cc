/*
 * Asks questions, rates the responses and reads past conversations through the rag-pg routes.
 * create needs both a user token and a kb token in the context, and its client is built with the
 * two.
 */
#include "corvexa/engine/services/quillarion.h"

#include "corvexa/engine/http/url.h"
#include "corvexa/model/json/object_builder.h"

namespace corvexa::engine {

Result<Quillarion> Quillarion::create(ApiContext& context) {
  // Checked first, so when both tokens are missing the caller gets kNoUser.
  if (!context.auth.userToken()) return Status::unavailable(kNoUser);
  if (!context.auth.kbToken()) return Status::unavailable(kNoMind);
  return Quillarion(CoreApi(context, context.auth.userToken(), context.auth.kbToken()));
}

void Quillarion::answerQuestionPg(const std::string& question, const std::string& conversationId,
                                  ApiCallback done) {
  json::Document body(rapidjson::kObjectType);
  // RapidJSON strings live in their document's allocator, so they must be made with the one of
  // `body`.
  auto& a = body.GetAllocator();
  body.AddMember("question", json::makeString(question, a), a);
  // Without an id the member is left out rather than sent as an empty text.
  if (!conversationId.empty()) {
    body.AddMember("conversationId", json::makeString(conversationId, a), a);
  }
  api_.post("rag-pg/question", body, std::move(done));
}

void Quillarion::rateResponsePg(const std::string& responseId, const std::string& rating,
                                ApiCallback done) {
  json::Document body(rapidjson::kObjectType);
  body.AddMember("rating", json::makeString(rating, body.GetAllocator()), body.GetAllocator());
  api_.patch("rag-pg/response/" + encodeUriComponent(responseId) + "/rate", body, std::move(done));
}

void Quillarion::listConversationsPg(ApiCallback done) {
  api_.getAll("rag-pg/conversations", json::Value(), std::move(done));
}

void Quillarion::getConversationPg(const std::string& id, ApiCallback done) {
  api_.get("rag-pg/conversation/" + encodeUriComponent(id), json::Value(), std::move(done));
}

}  // namespace corvexa::engine
