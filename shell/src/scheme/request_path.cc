/*
 * Turns a request address into a decoded path that starts with a slash, or into nothing when
 * percentDecode refuses it.
 */
#include "corvexa/shell/scheme/request_path.h"

#include "corvexa/model/encoding/percent_encoding.h"

namespace corvexa::shell {

std::optional<std::string> requestPath(std::string_view uri) {
  // Skip "scheme://authority".
  size_t start = 0;
  size_t schemeEnd = uri.find("://");
  if (schemeEnd != std::string_view::npos) {
    start = uri.find('/', schemeEnd + 3);
    if (start == std::string_view::npos) return std::string("/");
  }
  std::string_view raw = uri.substr(start);
  // The query and fragment are cut off before decoding, so an encoded %3F or %23 stays part of the
  // path.
  raw = raw.substr(0, raw.find_first_of("?#"));

  auto decoded = percentDecode(raw);
  if (!decoded) return std::nullopt;
  if (raw.empty() || raw.front() != '/') decoded->insert(0, 1, '/');
  return decoded;
}

}  // namespace corvexa::shell
