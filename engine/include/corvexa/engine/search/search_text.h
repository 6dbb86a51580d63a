// The text rules of search screens: the hit text shown under a result (a
// highlight without its markup), the marking of the searched words in it,
// the page numbers of the page control, and the form encoding of a query.
//
// Pure functions, no regular expressions (user text can be long enough to
// overflow a backtracking matcher's stack).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvexa::engine {

// `text` without its markup tags: every run that starts with '<', then one
// or more of a double-quoted run (followed by any quotes), a single-quoted
// run (followed by any quotes) or a character other than ' " >, and ends
// with '>'. A '<' that starts no such run stays as it is. The result is
// plain text for display as text, never as HTML.
std::string stripTags(std::string_view text);

struct MarkedSegment {
  std::string text;
  bool marked = false;
};

// `text` cut into runs, marked where the whole `query` or any of its
// space-separated words occurs (case-insensitive for ASCII letters, taken
// literally). Adjacent marked runs are one segment; an empty query marks
// nothing.
std::vector<MarkedSegment> markTerms(std::string_view text, std::string_view query);

// The entries of the page control: page numbers, with 0 for an ellipsis.
// Every page when there are at most 5; else 1, a range around `page`, and
// the last, with an ellipsis where pages are skipped.
std::vector<int64_t> pageNumbers(int64_t page, int64_t totalPages);

// `text` encoded as a form value: spaces as "+", letters, digits and *-._
// as they are, every other byte as %XX.
std::string formEncode(std::string_view text);

}  // namespace corvexa::engine
