// Hyphenation by Liang's algorithm with the US-English patterns.
//
// The pattern table is generated at build time from the system's US-English
// libhyphen dictionary and compiled in, so the WebAssembly build needs no
// files. The file's own minimums are not used: callers give theirs.
//
// Pure functions over static data, safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace corvexa::hyphenation {

struct Options {
  // Only words of at least this many letters are hyphenated.
  size_t minWordLength = 1;
  // No break leaves fewer letters than these before or after it in its word.
  size_t leftMin = 2;
  size_t rightMin = 2;
};

// The break points of one word (letters only): positions p, 0 < p < size,
// such that the word may be broken between letter p − 1 and letter p.
// Letters are compared in lower case. Ascending.
std::vector<size_t> wordBreaks(std::u32string_view word, const Options& options = {});

// The break points of a text: every maximal run of letters is a word, and
// everything else (digits, punctuation, white space) separates words.
// Positions are code-point offsets into `text`. Ascending.
std::vector<size_t> textBreaks(std::u32string_view text, const Options& options = {});

// True for the code points that count as letters of a word.
bool isLetter(char32_t c);

}  // namespace corvexa::hyphenation
