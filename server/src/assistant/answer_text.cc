/*
 * Turns a question into search terms and stored texts into quotable sentences. Questions and
 * sentences pass through the same word splitter and lower-casing, so their words can be compared
 * byte for byte. The terms, paired with stems, are rendered as a prefix query for FTS5 or
 * PostgreSQL and then score sentences, where a term's position in the list becomes its bit in a
 * mask. Splitting and cutting work on decoded code points, so a cut never lands inside a UTF-8
 * sequence. The caller supplies the stemmer, whose result buffer each call overwrites.
 */
#include "answer_text.h"

#include <libstemmer.h>

#include <algorithm>
#include <array>
#include <bit>
#include <new>

#include "corvexa/model/text/utf8.h"

namespace corvexa::server::assistant {
namespace {

// Common English words that say nothing about what is asked for. Sorted,
// for binary search.
constexpr std::string_view kStopWords[] = {
    "a",      "about",  "above", "after",  "again",   "against",   "all",        "am",
    "an",     "and",    "any",   "are",    "as",      "at",        "be",         "because",
    "been",   "before", "being", "below",  "between", "both",      "but",        "by",
    "can",    "could",  "did",   "do",     "does",    "doing",     "down",       "during",
    "each",   "few",    "for",   "from",   "further", "had",       "has",        "have",
    "having", "he",     "her",   "here",   "hers",    "herself",   "him",        "himself",
    "his",    "how",    "i",     "if",     "in",      "into",      "is",         "it",
    "its",    "itself", "just",  "me",     "more",    "most",      "my",         "myself",
    "no",     "nor",    "not",   "now",    "of",      "off",       "on",         "once",
    "only",   "or",     "other", "our",    "ours",    "ourselves", "out",        "over",
    "own",    "same",   "she",   "should", "so",      "some",      "such",       "tell",
    "than",   "that",   "the",   "their",  "theirs",  "them",      "themselves", "then",
    "there",  "these",  "they",  "this",   "those",   "through",   "to",         "too",
    "under",  "until",  "up",    "very",   "was",     "we",        "were",       "what",
    "when",   "where",  "which", "while",  "who",     "whom",      "why",        "will",
    "with",   "would",  "you",   "your",   "yours",   "yourself",  "yourselves",
};

// Characters beyond ASCII that separate words like ASCII punctuation does:
// Latin-1 signs, general punctuation (dashes, quotation marks, the ellipsis),
// CJK punctuation and the full-width forms of ASCII punctuation.
bool separates(char32_t c) {
  // Every ASCII character but letters and digits separates, the underscore and apostrophe
  // included: "e-mail_2" gives "e", "mail" and "2".
  if (c < 0x80) {
    return !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
  }
  // × and ÷ are named singly because they sit among the Latin-1 letters. The full-width range
  // stops at 0xFF0F, just before the full-width digits, which stay part of words.
  return (c >= 0x80 && c <= 0xBF) || c == 0xD7 || c == 0xF7 || (c >= 0x2000 && c <= 0x206F) ||
         (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF0F) || c == 0xFEFF;
}

// Covers ASCII and Latin-1, where a small letter lies 32 above its capital: É (0xC9) becomes é
// (0xE9). Letters of other ranges keep their case, so they match in the same case.
char32_t lower(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  // Latin-1 capitals (but not ×).
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  return c;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// A stem this short ("us" of "use") would match too much as a prefix.
constexpr size_t kShortestPrefixStem = 3;

}  // namespace

// Takes ownership of the handle. A null handle ends in an exception here, so the other methods can
// use stemmer_ unchecked.
Stemmer::Stemmer() : stemmer_(sb_stemmer_new("porter", "UTF_8")) {
  if (!stemmer_) throw std::bad_alloc();
}

Stemmer::~Stemmer() { sb_stemmer_delete(stemmer_); }

std::string Stemmer::stem(std::string_view word) {
  // The result lies in a buffer owned by the stemmer and is overwritten by the next call, so it is
  // copied out at once, with the length read after stemming.
  const sb_symbol* out = sb_stemmer_stem(stemmer_, reinterpret_cast<const sb_symbol*>(word.data()),
                                         static_cast<int>(word.size()));
  // Null means libstemmer ran out of memory; the word then serves as its own stem.
  if (!out) return std::string(word);
  return std::string(reinterpret_cast<const char*>(out),
                     static_cast<size_t>(sb_stemmer_length(stemmer_)));
}

std::vector<std::string> textWords(std::string_view text) {
  std::vector<std::string> out;
  std::u32string word;
  auto flush = [&] {
    // The check drops the empty words between neighbouring separators: "Q3: Plan" gives "q3" and
    // "plan", with nothing for the space after the colon.
    if (!word.empty()) out.push_back(utf8::encode(word));
    word.clear();
  };
  for (char32_t c : utf8::decode(text)) {
    if (separates(c) || utf8::isWhiteSpace(c)) {
      flush();
    } else {
      word += lower(c);
    }
  }
  // The last word may have no separator after it.
  flush();
  return out;
}

bool isStopWord(std::string_view word) {
  // Compares bytes, so the word must already be lower-case as textWords leaves it, and a new entry
  // in the table must go in at its sorted place.
  return std::binary_search(std::begin(kStopWords), std::end(kStopWords), word);
}

std::vector<std::string> questionTerms(std::string_view question) {
  // Starting from an empty list sends every word through the filters of withTerms, so a question's
  // own terms and borrowed ones obey the same rules.
  return withTerms({}, textWords(question));
}

std::vector<std::string> withTerms(std::vector<std::string> terms,
                                   const std::vector<std::string>& earlier) {
  for (const auto& w : earlier) {
    // Terms passed in come first and are neither filtered nor shortened; the limit just stops
    // further ones from being added.
    if (terms.size() >= kMaxQuestionTerms) break;
    // Length counts code points, so a lone "é" is dropped although it takes two bytes.
    if (utf8::length(w) < 2 || isStopWord(w)) continue;
    // Compares words, not stems: "run" and "running" may both stay.
    if (std::find(terms.begin(), terms.end(), w) != terms.end()) continue;
    terms.push_back(w);
  }
  return terms;
}

std::vector<QueryTerm> queryTerms(const std::vector<std::string>& words, Stemmer& stemmer) {
  std::vector<QueryTerm> out;
  out.reserve(words.size());
  for (const auto& w : words) out.push_back({w, stemmer.stem(w)});
  return out;
}

namespace {

// The forms a term is searched by: its stem alone when the word begins with
// it (the stem's prefix then covers the word), else both.
std::vector<std::string_view> searchedForms(const QueryTerm& t) {
  // The views returned point into `t`, which must outlive them. "running" with the stem "run" is
  // searched as "run" alone.
  if (t.stem.size() >= kShortestPrefixStem && startsWith(t.word, t.stem)) return {t.stem};
  // "happy" has the stem "happi", which is not its beginning, so a prefix search needs both forms
  // to find "happy" as well as "happiness".
  if (t.stem.size() >= kShortestPrefixStem && t.stem != t.word) return {t.word, t.stem};
  return {t.word};
}

}  // namespace

// For "running" and "happy" the result is "run"* OR "happy"* OR "happi"*.
std::string ftsMatch(const std::vector<QueryTerm>& terms) {
  std::string out;
  for (const auto& t : terms) {
    for (std::string_view form : searchedForms(t)) {
      if (!out.empty()) out += " OR ";
      out += '"';
      for (char ch : form) {
        // A doubled quote stays inside the FTS5 string instead of ending it. textWords leaves no
        // quotes in words, but the terms may come from elsewhere.
        if (ch == '"') out += '"';
        out += ch;
      }
      out += "\"*";
    }
  }
  return out;
}

std::string tsMatch(const std::vector<QueryTerm>& terms) {
  std::string out;
  for (const auto& t : terms) {
    for (std::string_view form : searchedForms(t)) {
      if (!out.empty()) out += " | ";
      out += '\'';
      for (char ch : form) {
        // Inside a quoted tsquery lexeme both the quote and the backslash are special, so each is
        // written twice. The ":*" after the closing quote asks for a prefix match.
        if (ch == '\'') out += '\'';
        if (ch == '\\') out += '\\';
        out += ch;
      }
      out += "':*";
    }
  }
  return out;
}

std::vector<std::string> sentences(std::string_view text) {
  std::vector<std::string> out;
  const std::u32string points = utf8::decode(text);
  size_t start = 0;
  // Emits the code points from `start` up to but not including `end`, then moves `start` there.
  // White space after a full stop thus falls to the next piece, where trim removes it.
  auto cut = [&](size_t end) {
    std::u32string_view s = utf8::trim(std::u32string_view(points).substr(start, end - start));
    if (!s.empty()) out.push_back(utf8::encode(s));
    start = end;
  };
  for (size_t i = 0; i < points.size(); ++i) {
    const char32_t c = points[i];
    if (c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029) {
      cut(i);
      // Steps over the line break itself. For "\r\n" the piece between the two is empty and is
      // dropped.
      start = i + 1;
      continue;
    }
    const bool ends = c == '.' || c == '!' || c == '?' || c == 0x2026;
    // The look at the next character keeps "3.5" whole and cuts "Wait... what" after the third
    // dot, not the first.
    if (ends && (i + 1 == points.size() || utf8::isWhiteSpace(points[i + 1]))) cut(i + 1);
  }
  cut(points.size());
  return out;
}

uint64_t matchedTerms(std::string_view sentence, const std::vector<QueryTerm>& terms,
                      Stemmer& stemmer) {
  uint64_t matched = 0;
  // The mask has 64 bits, and shifting by 64 or more would be undefined, so later terms are not
  // scored.
  const size_t n = std::min<size_t>(terms.size(), 64);
  for (const auto& w : textWords(sentence)) {
    // Filled at most once per word, and just when a prefix test has failed, since stemming costs
    // more than comparing.
    std::string stem;
    for (size_t i = 0; i < n; ++i) {
      if (matched & (uint64_t{1} << i)) continue;
      const QueryTerm& t = terms[i];
      bool hit =
          startsWith(w, t.word) || (t.stem.size() >= kShortestPrefixStem && startsWith(w, t.stem));
      if (!hit) {
        if (stem.empty()) stem = stemmer.stem(w);
        // Catches stems too short for the prefix test: "using" does not begin with "use", but both
        // have the stem "us".
        hit = stem == t.stem;
      }
      if (hit) matched |= uint64_t{1} << i;
    }
  }
  return matched;
}

std::string bestQuote(const std::vector<std::string>& texts, const std::vector<QueryTerm>& terms,
                      Stemmer& stemmer) {
  std::vector<std::string> all;
  std::vector<uint64_t> masks;
  for (const auto& text : texts) {
    for (auto& s : sentences(text)) {
      // The mask is taken before the sentence is moved away; masks[i] belongs to all[i]
      // throughout.
      masks.push_back(matchedTerms(s, terms, stemmer));
      all.push_back(std::move(s));
    }
  }
  // An index equal to all.size() stands for "none", here and for `second`.
  size_t best = all.size();
  for (size_t i = 0; i < all.size(); ++i) {
    if (masks[i] == 0) continue;
    // The strict comparison keeps the earliest sentence on a tie.
    if (best == all.size() || std::popcount(masks[i]) > std::popcount(masks[best])) best = i;
  }
  if (best == all.size()) return {};
  size_t second = all.size();
  int gained = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    // Counts the terms this sentence has and the best one lacks: with a best mask of 0111, a mask
    // of 1001 adds one.
    const int adds = std::popcount(masks[i] & ~masks[best]);
    if (i != best && adds > gained) {
      second = i;
      gained = adds;
    }
  }
  constexpr size_t kSentenceLength = 300;
  // Puts the two sentences in the order they have in the texts, so the added one may come first.
  // With no second sentence, min gives `best`.
  std::string quote = cutText(all[std::min(best, second)], kSentenceLength);
  if (second != all.size()) {
    quote += ' ';
    quote += cutText(all[std::max(best, second)], kSentenceLength);
  }
  return quote;
}

std::string answerText(std::string_view question, const std::vector<Quote>& quotes) {
  std::string out =
      "Here is what your Mind says about “" + cutText(question, kMaxQuestionLength) + "”:\n";
  for (const auto& q : quotes) {
    out += "\nFrom “" + q.itemName + "”";
    out += q.text.empty() ? "." : ": “" + q.text + "”";
  }
  out += "\n\nThese are quotes from your own items, best matches first.";
  return out;
}

std::string noHitText(std::string_view question) {
  return "I couldn't find anything about “" + cutText(question, kMaxQuestionLength) +
         "” in this Mind. Try other words, or add a note about it.";
}

// The ellipsis counts towards `length`, which must be at least 1. The second trim avoids a space
// before it: "ab cdef" cut to 4 gives "ab…".
std::string cutText(std::string_view text, size_t length) {
  std::u32string points = utf8::decode(text);
  std::u32string_view trimmed = utf8::trim(points);
  if (trimmed.size() <= length) return utf8::encode(trimmed);
  std::u32string cut(utf8::trim(trimmed.substr(0, length - 1)));
  cut += U'…';
  return utf8::encode(cut);
}

}  // namespace corvexa::server::assistant
