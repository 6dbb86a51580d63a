// Splitting and percent-decoding request paths.
//
// Every byte of a request path is hostile until decoded here: decoding is done
// once, per segment (so an encoded '/' stays inside its segment), and a path
// that cannot be decoded safely is refused rather than repaired.
//
// Stateless functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvexa::server {

// Decodes %XX escapes. Returns nullopt for a '%' not followed by two hex
// digits and for an escape that decodes to NUL. '+' is left as is: it means a
// space only in form-encoded queries, never in paths.
std::optional<std::string> percentDecode(std::string_view text);

// Splits a raw path such as "/a/b%20c/" into decoded segments {"a", "b c", ""}
// (a trailing slash gives a trailing empty segment; "/" gives {}). Returns
// nullopt when the path does not start with '/' or a segment cannot be decoded.
std::optional<std::vector<std::string>> splitPath(std::string_view rawPath);

}  // namespace corvexa::server
