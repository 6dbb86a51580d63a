/*
 * Holds separate helpers for showing search results and sending queries: removing tags, marking
 * matched words, choosing page links and encoding form text. They share no state, and work on
 * bytes rather than on characters.
 */
#include "corvexa/engine/search/search_text.h"

#include <algorithm>

namespace corvexa::engine {
namespace {

// The end (one past '>') of the tag that starts at `at` ('<'), or 0 when no
// tag starts there. Quotes right after a quoted run are taken as part of it
// (greedily, as the pattern's trailing quote class does); when that reading
// finds no end, `quotesOpenRuns` reads each such quote as the start of a
// further quoted run instead, as a backtracking match would try next.
size_t tagEnd(std::string_view text, size_t at, bool quotesOpenRuns) {
  // A '>' within quotes does not end the tag, and `any` turns down "<>", which has nothing inside.
  size_t i = at + 1;
  bool any = false;
  while (i < text.size()) {
    char c = text[i];
    if (c == '>') return any ? i + 1 : 0;
    if (c == '"' || c == '\'') {
      size_t close = text.find(c, i + 1);
      if (close == std::string_view::npos) return 0;
      i = close + 1;
      if (!quotesOpenRuns) {
        while (i < text.size() && (text[i] == '"' || text[i] == '\'')) ++i;
      }
      any = true;
      continue;
    }
    any = true;
    ++i;
  }
  return 0;
}

// Changes ASCII letters only and keeps the length, so offsets found in lowered text also fit the
// original.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

}  // namespace

std::string stripTags(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      size_t end = tagEnd(text, i, false);
      // The second reading matters for touching runs such as <"a"'b'>: the first skips the opening
      // ' and then finds the last one unclosed, while the second pairs them and reaches the '>'.
      if (!end) end = tagEnd(text, i, true);
      if (end) {
        i = end;
        continue;
      }
    }
    // A '<' that starts no tag is kept as text.
    out += text[i++];
  }
  return out;
}

std::vector<MarkedSegment> markTerms(std::string_view text, std::string_view query) {
  std::vector<std::string> terms;
  // The whole query is a term besides its words, so the space in "big cat" is marked too where the
  // full phrase occurs.
  if (!query.empty()) terms.push_back(lowered(query));
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find(' ', start);
    if (end == std::string_view::npos) end = query.size();
    if (end > start) terms.push_back(lowered(query.substr(start, end - start)));
    start = end + 1;
  }
  const std::string hay = lowered(text);
  std::vector<bool> marks(text.size(), false);
  for (const auto& term : terms) {
    // Moves on by one byte, so overlapping matches count: "ana" marks bytes 1 to 5 of "banana".
    for (size_t at = hay.find(term); at != std::string::npos; at = hay.find(term, at + 1)) {
      std::fill(marks.begin() + static_cast<std::ptrdiff_t>(at),
                marks.begin() + static_cast<std::ptrdiff_t>(at + term.size()), true);
    }
  }
  std::vector<MarkedSegment> out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (out.empty() || out.back().marked != marks[i]) out.push_back({"", marks[i]});
    out.back().text += text[i];
  }
  return out;
}

// A 0 in the list stands for a gap. With 10 pages, page 5 gives 1 0 4 5 6 0 10, page 1 gives 1 2 3
// 4 0 10 and page 9 gives 1 0 7 8 9 10.
std::vector<int64_t> pageNumbers(int64_t page, int64_t totalPages) {
  std::vector<int64_t> out;
  if (totalPages <= 0) return out;
  if (totalPages <= 5) {
    for (int64_t p = 1; p <= totalPages; ++p) out.push_back(p);
    return out;
  }
  int64_t start = std::max<int64_t>(2, page - 1);
  int64_t end = std::min(totalPages - 1, page + 1);
  if (page <= 3) end = std::min<int64_t>(4, totalPages - 1);
  if (page >= totalPages - 2) start = std::max<int64_t>(2, totalPages - 3);
  out.push_back(1);
  if (start > 2) out.push_back(0);
  for (int64_t p = start; p <= end; ++p) out.push_back(p);
  if (end < totalPages - 1) out.push_back(0);
  out.push_back(totalPages);
  return out;
}

std::string formEncode(std::string_view text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Unsigned, so that bytes from 0x80 up give a valid index into kHex.
    auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
        c == '-' || c == '.' || c == '_') {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace corvexa::engine
