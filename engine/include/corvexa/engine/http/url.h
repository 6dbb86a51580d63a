// Addresses: joining a base and a path, and writing query parameters.
// Pure functions.
#pragma once

#include <string>
#include <string_view>

#include "corvexa/model/json/json.h"

namespace corvexa::engine {

// `base` + "/" + `path` with exactly one slash between them, whether or not
// the base ends or the path starts with one. An empty path gives the base.
std::string joinUrl(std::string_view base, std::string_view path);

// Percent-encodes as the page's encodeURIComponent does (unreserved
// characters and !'()* stay).
std::string encodeUriComponent(std::string_view text);

// The query text of a JSON object, without "?": members in order; null
// members left out; strings as they are; numbers and booleans as JSON
// writes them; each element of an array as "name[]=value"; objects as
// their JSON text. Empty for anything but a non-empty object.
std::string encodeQuery(const json::Value& query);

// The address that reference `ref` names on the page at `base`, resolved
// as a browser resolves a link: an address with a scheme stays as it is;
// "//host/…" takes the base's scheme; "/path" the base's scheme and host
// (port included); "?q" and "#f" the base's path; any other text is taken
// relative to the base's folder. "." and ".." segments are removed. A base
// that is not an absolute http(s)-style address ("scheme://host…") gives
// `ref` unchanged.
std::string resolveUrl(std::string_view base, std::string_view ref);

// `url` with `query` appended after "?" (or "&" when it has one already).
std::string withQuery(std::string url, const std::string& query);

}  // namespace corvexa::engine
