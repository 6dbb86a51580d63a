// The text side of the assistant's extractive answers: the words of a
// question, their Snowball stems, the full-text query built from them, the
// sentences of an item's text and the one that quotes the question best,
// and the wording of the answer.
//
// A question never reaches the full-text engine's query language as it is:
// it is cut into words at everything that is not a letter or digit, and
// each word becomes a quoted phrase matched as the start of a word, so
// operators such as NEAR(, OR or * are only text.
//
// Pure functions; Stemmer objects belong to one thread. Private to
// src/assistant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct sb_stemmer;

namespace corvexa::server::assistant {

// Questions longer than this many characters (code points) are refused.
inline constexpr size_t kMaxQuestionLength = 4000;
// A question's terms beyond this many are not looked for.
inline constexpr size_t kMaxQuestionTerms = 12;
// A new conversation is titled by its first question, cut to this length.
inline constexpr size_t kTitleLength = 80;
// A follow-up with fewer content terms than this borrows the previous
// question's terms ("and in April?").
inline constexpr size_t kFollowUpTerms = 2;

// The Snowball "porter" stemmer (the algorithm of FTS5's porter tokenizer)
// over lower-case UTF-8 words.
class Stemmer {
 public:
  Stemmer();
  ~Stemmer();
  Stemmer(const Stemmer&) = delete;
  Stemmer& operator=(const Stemmer&) = delete;

  std::string stem(std::string_view word);

 private:
  sb_stemmer* stemmer_;
};

// The words of `text`, lower-cased, in order: runs of letters and digits
// (any character beyond ASCII counts as a letter, except the common
// punctuation, quotation marks and spaces of Unicode).
std::vector<std::string> textWords(std::string_view text);

// True for the compiled-in English stop words ("the", "what", "in", ...).
bool isStopWord(std::string_view word);

// The content terms of a question: its words without stop words and
// one-letter words, each once, at most kMaxQuestionTerms.
std::vector<std::string> questionTerms(std::string_view question);

// `terms` followed by those of `earlier` it lacks, at most
// kMaxQuestionTerms.
std::vector<std::string> withTerms(std::vector<std::string> terms,
                                   const std::vector<std::string>& earlier);

// A term of the query: the word as asked and its stem.
struct QueryTerm {
  std::string word;
  std::string stem;
};

std::vector<QueryTerm> queryTerms(const std::vector<std::string>& words, Stemmer& stemmer);

// The FTS5 query for `terms`: any of them, each as the start of a word, by
// its stem where the stem is the start of the word ("run"* for "running")
// and else by both forms. Empty for no terms.
std::string ftsMatch(const std::vector<QueryTerm>& terms);

// The same as a PostgreSQL tsquery text for to_tsquery('simple', ...):
// quoted lexemes (quotes doubled, backslashes escaped) as prefixes, joined
// by "|".
std::string tsMatch(const std::vector<QueryTerm>& terms);

// The sentences of `text`: cut after ".", "!", "?" or "…" followed by white
// space, and at line breaks; trimmed, empty ones left out.
std::vector<std::string> sentences(std::string_view text);

// Which terms `sentence` matches: a bit per term of `terms` (at most 64),
// a word matching a term when it has the term's stem or begins with the
// term or its stem.
uint64_t matchedTerms(std::string_view sentence, const std::vector<QueryTerm>& terms,
                      Stemmer& stemmer);

// The quote for one item: the sentence of `texts` (in order) matching the
// most distinct terms, the earliest on a tie, followed by the sentence that
// adds the most terms it lacks, if any. Empty when no sentence matches.
std::string bestQuote(const std::vector<std::string>& texts, const std::vector<QueryTerm>& terms,
                      Stemmer& stemmer);

// One quoted item of an answer.
struct Quote {
  std::string itemName;
  std::string text;  // empty when the item has no text beyond its name
};

// The answer's wording for the hits' quotes, best first.
std::string answerText(std::string_view question, const std::vector<Quote>& quotes);
// The answer when nothing in the mind matches.
std::string noHitText(std::string_view question);

// `text` without white space at either end, cut to `length` code points.
std::string cutText(std::string_view text, size_t length);

}  // namespace corvexa::server::assistant
