#include "corvexa/shell/scheme/request_path.h"

namespace corvexa::shell {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> requestPath(std::string_view uri) {
  // Skip "scheme://authority".
  size_t start = 0;
  size_t schemeEnd = uri.find("://");
  if (schemeEnd != std::string_view::npos) {
    start = uri.find('/', schemeEnd + 3);
    if (start == std::string_view::npos) return std::string("/");
  }
  std::string_view raw = uri.substr(start);
  raw = raw.substr(0, raw.find_first_of("?#"));

  std::string path;
  path.reserve(raw.size() + 1);
  if (raw.empty() || raw[0] != '/') path += '/';
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '%') {
      path += raw[i];
      continue;
    }
    if (i + 2 >= raw.size()) return std::nullopt;
    int hi = hexValue(raw[i + 1]);
    int lo = hexValue(raw[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    char c = static_cast<char>(hi * 16 + lo);
    if (c == '\0') return std::nullopt;
    path += c;
    i += 2;
  }
  return path;
}

}  // namespace corvexa::shell
