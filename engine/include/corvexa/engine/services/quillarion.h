// Quillarion: the assistant's question-and-answer channel on the core API.
// Every request carries the user token and the mind token.
//
// Made only with a signed-in user (else create() fails with kNoUser) and an
// open mind (else with kNoMind), both as kUnavailable.
//
// Single-threaded; the context must outlive the requests.
#pragma once

#include <string>

#include "corvexa/engine/http/core_api.h"

namespace corvexa::engine {

class Quillarion {
 public:
  static constexpr const char* kNoUser = "Please use the Authenticator service first";
  static constexpr const char* kNoMind = "Answering questions requires a KB token";

  static Result<Quillarion> create(ApiContext& context);

  // POST rag-pg/question {question, conversationId}; an empty id leaves
  // conversationId out (a new conversation). Data: a RagResponse.
  void answerQuestionPg(const std::string& question, const std::string& conversationId,
                        ApiCallback done);
  // PATCH rag-pg/response/{responseId}/rate {rating}. Data: RagRateResponse.
  void rateResponsePg(const std::string& responseId, const std::string& rating, ApiCallback done);
  // GET rag-pg/conversations. Data: the mind's Conversation list.
  void listConversationsPg(ApiCallback done);
  // GET rag-pg/conversation/{id}. Data: a ConversationDetail.
  void getConversationPg(const std::string& id, ApiCallback done);

 private:
  explicit Quillarion(CoreApi api) : api_(std::move(api)) {}
  CoreApi api_;
};

}  // namespace corvexa::engine
