// The assistant's question-and-answer endpoints of the core API, for the
// signed-in user in the mind of their mind token (protectMind: anyone who
// may read the mind may ask):
//
//   POST  /core/rag-pg/question              {question, conversationId?}:
//         answers from the mind's own items (MindAnswerer), in a new
//         conversation titled by the question, or appended to the named one
//   PATCH /core/rag-pg/response/{id}/rate    {rating: "like" | "dislike"}
//   GET   /core/rag-pg/conversations         the user's, latest first
//   GET   /core/rag-pg/conversation/{id}     with its history, oldest first
//
// A conversation or answer that is not the caller's in this mind is
// answered 400 with `err`, like one that does not exist: the client handles
// those on its own page, where 403 or 404 would send it to "not found". So
// is a question that is empty or longer than 4,000 characters.
#pragma once

#include "corvexa/server/app/app_context.h"
#include "corvexa/server/http/router.h"

namespace corvexa::server {

void addQuestionRoutes(Router& router, const AppContext& context);

}  // namespace corvexa::server
