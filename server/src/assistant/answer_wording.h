// The optional wording of answers by a language model behind an
// OpenAI-compatible chat-completions endpoint (Settings::assistantLlmUrl).
//
// The model gets the question and the passages the extractive answerer
// found, numbered as the items of relevantDocuments are ([1] the best), and
// is asked to answer from them alone, citing them as [n]. Its answer is used
// only when it cites at least one passage and nothing but passages; any
// failure (no answer within the time limit, an error status, a body that is
// neither a completion nor a stream of completion chunks, an empty or
// uncited answer) gives nullopt, and the caller keeps the extractive answer.
// The key is sent as a bearer token and never written anywhere.
//
// Blocking (libcurl), bounded by the time limit; safe from any thread.
// Private to src/assistant.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvexa::server::assistant {

struct WordingEndpoint {
  std::string url;    // the chat-completions address
  std::string model;  // sent when not empty
  std::string key;    // sent as "Authorization: Bearer" when not empty
  int64_t timeoutMs = 20000;
};

// Passage n (from 1) is item n of relevantDocuments: the passages are its
// first items, in order.
struct Passage {
  size_t number = 0;
  std::string itemName;
  std::string text;
};

std::optional<std::string> wordAnswer(const WordingEndpoint& endpoint, std::string_view question,
                                      const std::vector<Passage>& passages);

// The request body sent for `question` and `passages`.
std::string completionRequest(const WordingEndpoint& endpoint, std::string_view question,
                              const std::vector<Passage>& passages);

// The answer text of a reply body: choices[0].message.content of a JSON
// completion, or the joined choices[0].delta.content of "data:" lines of a
// stream (up to "data: [DONE]"). nullopt when the body is neither.
std::optional<std::string> completionText(std::string_view body);

// True when `answer` cites at least one of passages 1..count as "[n]" and
// no other number.
bool citesOnlyPassages(std::string_view answer, size_t count);

}  // namespace corvexa::server::assistant
