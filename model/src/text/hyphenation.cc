/*
 * Finds where words may be hyphenated by matching letter patterns whose digits vote on each gap
 * between letters. textBreaks cuts running text into runs of letters and hands each run to
 * wordBreaks, which looks up pieces of the dotted, lower-cased word in the sorted kPatterns table.
 * The highest digit in a gap wins, and an odd one allows a break. Lookups work on UTF-8 bytes,
 * while the returned positions count code points.
 */
#include "corvexa/model/text/hyphenation.h"

#include <algorithm>
#include <string_view>

#include "corvexa/model/text/utf8.h"

namespace corvexa::hyphenation {
namespace {

struct PatternEntry {
  const char* letters;  // UTF-8
  const char* values;   // one digit before each letter and one after the last
};

#include "hyphenation_patterns.inc"

char32_t toLower(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  // U+00C0 to U+00DE lie 32 below their small forms; U+00D7 is the multiplication sign and has
  // none.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  return c;
}

// The first entry whose letters are not less than `key`.
const PatternEntry* lowerBound(std::string_view key) {
  // The binary search needs kPatterns sorted by the bytes of letters; in another order matches
  // would be missed.
  return std::lower_bound(
      std::begin(kPatterns), std::end(kPatterns), key,
      [](const PatternEntry& e, std::string_view k) { return std::string_view(e.letters) < k; });
}

}  // namespace

bool isLetter(char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  if (c < 0xC0 || c == 0xD7 || c == 0xF7) return false;
  if (c >= 0x2000 && c <= 0x206F) return false;  // general punctuation
  if (c >= 0x3000 && c <= 0x303F) return false;  // CJK symbols and punctuation
  if (c >= 0xFE00 && c <= 0xFE0F) return false;  // variation selectors
  if (c >= 0x1F000) return false;                // emoji and other symbols
  return !utf8::isWhiteSpace(c);
}

std::vector<size_t> wordBreaks(std::u32string_view word, const Options& options) {
  std::vector<size_t> breaks;
  const size_t n = word.size();
  if (n < options.minWordLength || n < 2) return breaks;

  // ".word." in lower case, with the byte offset of every code point.
  std::u32string dotted;
  dotted.reserve(n + 2);
  dotted.push_back('.');
  for (char32_t c : word) dotted.push_back(toLower(c));
  dotted.push_back('.');
  std::string bytes;
  std::vector<size_t> offset(dotted.size() + 1);
  for (size_t i = 0; i < dotted.size(); ++i) {
    offset[i] = bytes.size();
    bytes += utf8::encode(std::u32string_view(&dotted[i], 1));
  }
  offset[dotted.size()] = bytes.size();

  std::vector<char> values(dotted.size() + 1, 0);
  for (size_t start = 0; start < dotted.size(); ++start) {
    size_t longest = std::min<size_t>(kLongestPattern, dotted.size() - start);
    for (size_t len = 1; len <= longest; ++len) {
      std::string_view key(bytes.data() + offset[start], offset[start + len] - offset[start]);
      const PatternEntry* e = lowerBound(key);
      if (e == std::end(kPatterns)) break;
      std::string_view letters(e->letters);
      if (letters.substr(0, key.size()) != key) break;  // nothing longer starts with key
      if (letters.size() != key.size()) continue;
      const char* v = e->values;
      for (size_t j = 0; v[j] != '\0'; ++j) {
        // Digit j stands before letter j of the pattern, so a match at start 2 puts its digit 1
        // into values[3].
        values[start + j] = std::max<char>(values[start + j], static_cast<char>(v[j] - '0'));
      }
    }
  }
  // A break before word[p] sits before dotted[p + 1].
  for (size_t p = std::max<size_t>(options.leftMin, 1); p + options.rightMin <= n && p < n; ++p) {
    // In a word of 8 letters with both minimums 2, p runs from 2 to 6, so values[3] to values[7]
    // are read.
    if (values[p + 1] % 2 == 1) breaks.push_back(p);
  }
  return breaks;
}

std::vector<size_t> textBreaks(std::u32string_view text, const Options& options) {
  std::vector<size_t> breaks;
  size_t i = 0;
  while (i < text.size()) {
    if (!isLetter(text[i])) {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < text.size() && isLetter(text[i])) ++i;
    // wordBreaks counts from the start of the run, so start is added to get positions in the whole
    // text.
    for (size_t p : wordBreaks(text.substr(start, i - start), options)) breaks.push_back(start + p);
  }
  return breaks;
}

}  // namespace corvexa::hyphenation
