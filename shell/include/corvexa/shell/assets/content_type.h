// Content types of the files the program serves, by file extension.
//
// Pure functions, safe from any thread.
#pragma once

#include <string_view>

namespace corvexa::shell {

// The Content-Type for `path` ("text/javascript" for ".js", "application/wasm"
// for ".wasm", ...); "application/octet-stream" for unknown extensions. Text
// types carry "; charset=utf-8".
std::string_view contentTypeFor(std::string_view path);

// Whether `path` is served as an HTML page (and so carries the policy).
bool isHtml(std::string_view path);

}  // namespace corvexa::shell
