// ConversationStore: the assistant's question-and-answer conversations of
// one user in one mind, their histories and the ratings of answers.
//
// Every statement is scoped by the user and the mind given at construction:
// a conversation or answer of another user, or of another mind, is the same
// as one that does not exist.
//
// Works on one borrowed connection and belongs to its thread. Private to
// src/assistant.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvexa/model/status.h"
#include "corvexa/server/db/connection.h"
#include "mind_answerer.h"

namespace corvexa::server::assistant {

struct ConversationRow {
  std::string id;
  std::string title;
  std::string createdAt, updatedAt;  // ISO 8601
  int64_t messageCount = 0;          // the answers in its history
};

struct HistoryEntry {
  std::string role;  // "user" or "assistant"
  std::string content;
  std::string responseId;                   // answers only
  std::vector<RelevantDocument> documents;  // answers only
  std::string rating;                       // "like", "dislike" or empty
};

class ConversationStore {
 public:
  ConversationStore(db::Connection& connection, std::string userId, std::string mindId)
      : db_(connection), userId_(std::move(userId)), mindId_(std::move(mindId)) {}

  // The conversation `id`, or nullopt when the user has none by that id in
  // this mind.
  Result<std::optional<ConversationRow>> find(std::string_view id);
  // The user's conversations in this mind, the latest changed first.
  Result<std::vector<ConversationRow>> list();
  // The history of conversation `id` (one of this user's), oldest first.
  Result<std::vector<HistoryEntry>> history(std::string_view id);
  // The last question asked in conversation `id`; empty when none.
  Result<std::string> lastQuestion(std::string_view id);

  // A new, empty conversation.
  Result<ConversationRow> create(std::string title, const std::string& now);
  // Appends a question and its answer to conversation `id` and marks it
  // changed at `now`; the new answer's response id.
  Result<std::string> append(std::string_view id, std::string_view question,
                             const MindAnswer& answer, const std::string& now);
  // Rates the answer `responseId` of one of the user's conversations in
  // this mind; the last rating stands. False when there is no such answer.
  Result<bool> rate(std::string_view responseId, std::string_view rating);

 private:
  db::Connection& db_;
  std::string userId_;
  std::string mindId_;
};

}  // namespace corvexa::server::assistant
