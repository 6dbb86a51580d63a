/*
 * Turns a request's raw query string into input for the search. queryValue() finds and decodes one
 * parameter and refuses text that is not UTF-8, searchWords() splits text at ASCII white space,
 * and matchExpression() joins such words into an FTS5 query. No state is kept between calls.
 */
#include "corvexa/server/search/search_query.h"

#include "corvexa/model/encoding/percent_encoding.h"

namespace corvexa::server {
namespace {

bool isSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Bytes from 0x80 up belong to multi-byte UTF-8 characters, so letters of other scripts count
// without being decoded, as does non-ASCII punctuation.
bool isWordByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t extra;
    char32_t point;
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      point = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      point = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      point = c & 0x07;
    } else {
      return false;
    }
    // Checked before the loop reads ahead: a lone 0xC3 at the end has i + 1 == size and is
    // refused.
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = (point << 6) | (next & 0x3F);
    }
    // The smallest code point for each number of continuation bytes, which rules out overlong
    // forms: C0 AF decodes to 0x2F, below 0x80.
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (point < kSmallest[extra] || point > 0x10FFFF) return false;
    if (point >= 0xD800 && point <= 0xDFFF) return false;
    i += extra + 1;
  }
  return true;
}

// The first parameter of that name wins. An absent one gives an empty optional, while "q" or "q="
// gives an empty string.
Result<std::optional<std::string>> queryValue(std::string_view rawQuery, std::string_view name) {
  size_t start = 0;
  while (start <= rawQuery.size()) {
    size_t end = rawQuery.find('&', start);
    if (end == std::string_view::npos) end = rawQuery.size();
    std::string_view pair = rawQuery.substr(start, end - start);
    start = end + 1;
    size_t eq = pair.find('=');
    std::string_view key = pair.substr(0, eq);
    if (key != name) continue;
    std::string value(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    // Must come before percent-decoding, so that an encoded plus survives: "a+b%2Bc" becomes "a
    // b+c".
    for (char& ch : value) {
      if (ch == '+') ch = ' ';
    }
    auto decoded = percentDecode(value);
    if (!decoded)
      return Status::invalidArgument("The query's " + std::string(name) + " is not well encoded");
    if (!isValidUtf8(*decoded)) {
      return Status::invalidArgument("The query's " + std::string(name) + " is not UTF-8 text");
    }
    return std::optional<std::string>(std::move(*decoded));
  }
  return std::optional<std::string>();
}

std::vector<std::string> searchWords(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size() && words.size() < kMaxSearchWords) {
    while (i < text.size() && isSpace(static_cast<unsigned char>(text[i]))) ++i;
    size_t begin = i;
    bool hasWordByte = false;
    while (i < text.size() && !isSpace(static_cast<unsigned char>(text[i]))) {
      hasWordByte = hasWordByte || isWordByte(static_cast<unsigned char>(text[i]));
      ++i;
    }
    // Words of ASCII punctuation alone are dropped and do not count towards the limit: "c++ -- x"
    // gives "c++" and "x".
    if (i > begin && hasWordByte) words.emplace_back(text.substr(begin, i - begin));
  }
  return words;
}

// Quoting makes FTS5 read a word such as OR as text, and inner quotes are doubled. The words ab
// and c"d with prefixLast give "ab" AND "c""d"*. No words give an empty string.
std::string matchExpression(const std::vector<std::string>& words, bool prefixLast,
                            std::string_view column) {
  std::string out;
  for (size_t w = 0; w < words.size(); ++w) {
    if (!out.empty()) out += " AND ";
    if (!column.empty()) {
      out += column;
      out += " : ";
    }
    out += '"';
    for (char ch : words[w]) {
      if (ch == '"') out += '"';
      out += ch;
    }
    out += '"';
    if (prefixLast && w + 1 == words.size()) out += '*';
  }
  return out;
}

}  // namespace corvexa::server
