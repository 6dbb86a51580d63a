/*
 * Splits a raw URL path at its slashes first and percent-decodes each segment afterwards, so an
 * encoded slash stays inside its segment.
 */
#include "corvexa/server/http/url_path.h"

namespace corvexa::server {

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
    // After a trailing slash, start equals the size, which substr accepts, giving an empty last
    // piece.
    start = end + 1;
  }
  return segments;
}

}  // namespace corvexa::server
