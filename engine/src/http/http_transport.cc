/*
 * Finds and replaces entries in a header list, comparing names without regard to ASCII case.
 */
#include "corvexa/engine/http/http_transport.h"

#include <algorithm>

namespace corvexa::engine {
namespace {

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] + 32) : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// Returns a copy of the first match's value, or nullopt when the name is absent.
std::optional<std::string> findHeader(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [n, v] : headers) {
    if (sameName(n, name)) return v;
  }
  return std::nullopt;
}

void setHeader(HttpHeaders& headers, std::string_view name, std::string value) {
  // Removes all entries of that name first, so exactly one is left, at the end of the list.
  headers.erase(std::remove_if(headers.begin(), headers.end(),
                               [&](const auto& h) { return sameName(h.first, name); }),
                headers.end());
  headers.emplace_back(std::string(name), std::move(value));
}

}  // namespace corvexa::engine
