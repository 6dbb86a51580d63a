// Splitting request paths into percent-decoded segments.
//
// Every byte of a request path is hostile until decoded here: decoding is done
// once, per segment (so an encoded '/' stays inside its segment), and a path
// that cannot be decoded safely is refused rather than repaired. The decoding
// itself is the model's percentDecode(), shared with the desktop shell.
//
// Stateless functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvexa/model/encoding/percent_encoding.h"

namespace corvexa::server {

// Splits a raw path such as "/a/b%20c/" into decoded segments {"a", "b c", ""}
// (a trailing slash gives a trailing empty segment; "/" gives {}). Returns
// nullopt when the path does not start with '/' or a segment cannot be decoded.
std::optional<std::vector<std::string>> splitPath(std::string_view rawPath);

}  // namespace corvexa::server
