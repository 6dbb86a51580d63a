#include "corvexa/server/http/url_path.h"

namespace corvexa::server {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    if (c == '\0') return std::nullopt;
    out.push_back(c);
  }
  return out;
}

std::optional<std::vector<std::string>> splitPath(std::string_view rawPath) {
  if (rawPath.empty() || rawPath[0] != '/') return std::nullopt;
  std::vector<std::string> segments;
  if (rawPath.size() == 1) return segments;
  size_t start = 1;
  while (true) {
    size_t end = rawPath.find('/', start);
    size_t length = end == std::string_view::npos ? std::string_view::npos : end - start;
    auto decoded = percentDecode(rawPath.substr(start, length));
    if (!decoded) return std::nullopt;
    segments.push_back(std::move(*decoded));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return segments;
}

}  // namespace corvexa::server
