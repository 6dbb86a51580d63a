#include "corvexa/model/text/valid_url.h"

#include <cstring>

namespace corvexa {
namespace {

constexpr size_t kMaxHost = 256;
constexpr size_t kMaxLabel = 6;

bool isAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool isHostChar(char c) { return isAlnum(c) || std::strchr("-@:%._+~#=", c) != nullptr; }
bool isLabelChar(char c) { return isAlnum(c) || c == '(' || c == ')'; }
bool isWordChar(char c) { return isAlnum(c) || c == '_'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// `text` at `at` begins with `word` (lower case), ignoring case.
bool startsWithAt(std::string_view text, size_t at, std::string_view word) {
  // Needs at <= text.size(), or the unsigned subtraction would wrap; the callers advance only past
  // characters already checked.
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (lower(text[at + i]) != word[i]) return false;
  }
  return true;
}

bool wordBoundaryAt(std::string_view text, size_t at) {
  bool before = at > 0 && isWordChar(text[at - 1]);
  bool after = at < text.size() && isWordChar(text[at]);
  return before != after;
}

// H{1,256} "." L{1,6} \b starting at `start`.
bool hostMatchesAt(std::string_view text, size_t start) {
  const size_t n = text.size();
  for (size_t k = 1; k <= kMaxHost && start + k < n; ++k) {
    if (!isHostChar(text[start + k - 1])) return false;
    // A dot is a host character too, so when the label after one dot does not fit, the scan goes
    // on to the next.
    if (text[start + k] != '.') continue;
    size_t label = start + k + 1;
    for (size_t m = 1; m <= kMaxLabel && label + m <= n; ++m) {
      if (!isLabelChar(text[label + m - 1])) break;
      if (wordBoundaryAt(text, label + m)) return true;
    }
  }
  return false;
}

// Everything after "http" at `at`.
bool matchesAfterHttp(std::string_view text, size_t at) {
  for (size_t scheme : {at + 5, at + 4}) {  // "https" first, then "http"
    if (scheme == at + 5 && !(at + 4 < text.size() && lower(text[at + 4]) == 's')) continue;
    if (!startsWithAt(text, scheme, "://")) continue;
    size_t host = scheme + 3;
    if (startsWithAt(text, host, "www.") && hostMatchesAt(text, host + 4)) return true;
    if (hostMatchesAt(text, host)) return true;
  }
  return false;
}

}  // namespace

bool validURL(std::string_view text) {
  for (size_t at = 0; at + 4 <= text.size(); ++at) {
    if (startsWithAt(text, at, "http") && matchesAfterHttp(text, at)) return true;
  }
  return false;
}

}  // namespace corvexa
