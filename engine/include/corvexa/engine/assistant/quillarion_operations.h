// The store operations and selectors of the assistant's question-and-answer
// conversations, over the `quillarion` slice {conversations, conversation}.
// Each operation answers {"result", "reports"}; the busy group is
// "quillarion" with the kind named below.
//
//   answerQuestion({question, conversationId?, localDate?})
//       kind "answering_question". Without a conversation id a provisional
//       conversation {id: now in ms, title: "Conversation from <localDate>",
//       createdAt, updatedAt: now, messageCount: 1} is put at the head of
//       the list and opened with an empty history. The reply's question and
//       answer become two history entries: appended to the open
//       conversation when it is the one the reply names (its messageCount
//       in the list becomes the number of answers in its history), or, for
//       a new conversation, the reply's conversation (messageCount 1)
//       replaces the provisional one and is opened with them. Completes
//       the onboarding step ASK_AI_QUESTION. Gives the RagResponse. A
//       failed request removes the provisional conversation (and closes it)
//       and gives nothing; a reply without data, answer or conversation
//       gives nothing and leaves the provisional entry until the next load.
//   rateResponse({responseId, conversationId, rating})
//       kind "rate_response". Sends the rating, then marks the history
//       entry with that responseId in the open conversation (only when it
//       is the one named). A failed request reports kRateFailed and marks
//       nothing; a reply without data reports it and still marks.
//   getConversations()
//       kind "get_conversations". The list into `conversations` (empty when
//       the reply has no data); a failure leaves it unchanged.
//   getConversation({id} | id)
//       kind "get_conversation". The detail into `conversation`; a failure
//       clears it and gives nothing.
//
// Selectors:
//   filterConversations({search})  the conversations whose title holds the
//       search text, ignoring case (all of them for an empty text).
//   relatedItems({ids})  the items in force of the nodes slice among `ids`,
//       in the order of the client's item list.
//   relatedStrip({count, index})  the related-items strip's controls:
//       {arrows: count >= 2, back: index > 0, forward: index < count - 1,
//       offset: index * 300, fade: index > 0}.
#pragma once

#include <functional>
#include <string>

#include "corvexa/engine/operations/client_services.h"
#include "corvexa/engine/operations/content_operations.h"

namespace corvexa::engine {

inline constexpr const char* kRateFailed = "Something went wrong, please try again later";
// One step of the related-items strip, in pixels.
inline constexpr int kRelatedStripStep = 300;

// Registers the operations and selectors above.
void installQuillarion(Engine& engine, OperationEnv& env,
                       const std::function<void(const operations::NamedStoreOperation&)>& add);

// The conversations of `conversations` whose title contains `search`,
// ignoring case; all of them for an empty search. JSON text of the list.
std::string filterConversations(const json::Value& conversations, std::string_view search);

// "d.MM.yyyy" of a time in ms since 1970 (UTC).
std::string dayMonthYear(int64_t ms);

}  // namespace corvexa::engine
