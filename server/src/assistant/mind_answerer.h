// MindAnswerer: answers a question from one mind's own items, by quoting
// them. It reads the mind's full-text index (search_schema.h), ranks the
// items in force by bm25 (name 5 : description 2 : body 1; ts_rank_cd on
// PostgreSQL), keeps the best of each item, and quotes the best sentences of
// the top three. Pending, declined and other minds' items are never named.
//
// Works on one borrowed connection and belongs to its thread. Private to
// src/assistant.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "answer_text.h"
#include "corvexa/model/status.h"
#include "corvexa/server/db/connection.h"

namespace corvexa::server::assistant {

// Items named by an answer, beyond the three it quotes.
inline constexpr size_t kAnswerDocuments = 8;
inline constexpr size_t kQuotedDocuments = 3;

struct RelevantDocument {
  std::string nodeId;
  double score = 0;  // from 0 to 1, 1 for the best hit
};

struct MindAnswer {
  std::string answer;
  std::vector<RelevantDocument> documents;  // best first; empty for no hit
  std::vector<Quote> quotes;                // of the first documents, in order
};

class MindAnswerer {
 public:
  MindAnswerer(db::Connection& connection, std::string mindId)
      : db_(connection), mindId_(std::move(mindId)) {}

  // The answer to `question`. `earlierQuestion` is the previous question of
  // the same conversation (empty for a new one): a question with fewer than
  // two content terms borrows its terms.
  Result<MindAnswer> answer(std::string_view question, std::string_view earlierQuestion);

 private:
  db::Connection& db_;
  std::string mindId_;
};

}  // namespace corvexa::server::assistant
