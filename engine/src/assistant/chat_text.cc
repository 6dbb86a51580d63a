#include "corvexa/engine/assistant/chat_text.h"

namespace corvexa::engine {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
bool isAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool isWord(char c) { return isAlnum(c) || c == '_'; }
// [-a-zA-Z0-9@:%._+~#=]
bool isHostChar(char c) {
  if (isAlnum(c)) return true;
  switch (c) {
    case '-':
    case '@':
    case ':':
    case '%':
    case '.':
    case '_':
    case '+':
    case '~':
    case '#':
    case '=':
      return true;
    default:
      return false;
  }
}
// [a-zA-Z0-9()]
bool isLabelChar(char c) { return isAlnum(c) || c == '(' || c == ')'; }

bool startsWithNoCase(std::string_view text, size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[at + i]) != prefix[i]) return false;
  }
  return true;
}

// A word boundary between text[at - 1] and text[at] (at > 0).
bool boundary(std::string_view text, size_t at) {
  bool before = isWord(text[at - 1]);
  bool after = at < text.size() && isWord(text[at]);
  return before != after;
}

// Host characters from `from` (1 to 256 of them), a dot, then a label of 1
// to 6 characters ending at a word boundary.
bool hostAndLabelAt(std::string_view text, size_t from) {
  for (size_t dot = from + 1; dot <= from + 256 && dot < text.size(); ++dot) {
    if (!isHostChar(text[dot - 1])) return false;
    if (text[dot] != '.') continue;
    for (size_t len = 1; len <= 6; ++len) {
      size_t end = dot + 1 + len;
      if (end > text.size() || !isLabelChar(text[end - 1])) break;
      if (boundary(text, end)) return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> validateChatMessage(std::string_view text) {
  size_t units = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte
    units += c >= 0xF0 ? 2 : 1;        // four-byte sequences are surrogate pairs
  }
  if (units == 0) return std::string(kMessageRequired);
  if (units > kMessageMaxLength) return std::string(kMessageTooLong);
  return std::nullopt;
}

bool isWebAddress(std::string_view text) {
  for (size_t at = text.find_first_of("hH"); at != std::string_view::npos;
       at = text.find_first_of("hH", at + 1)) {
    if (!startsWithNoCase(text, at, "http")) continue;
    size_t p = at + 4;
    if (p < text.size() && lower(text[p]) == 's') ++p;
    if (!startsWithNoCase(text, p, "://")) continue;
    p += 3;
    if (hostAndLabelAt(text, p)) return true;
    if (startsWithNoCase(text, p, "www.") && hostAndLabelAt(text, p + 4)) return true;
  }
  return false;
}

}  // namespace corvexa::engine
