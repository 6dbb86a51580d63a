// The file path a request of the app scheme names.
//
// Pure functions, safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvexa::shell {

// The percent-decoded path of `uri` ("corvexa-app://localhost/a%20b?x#y" gives
// "/a b"), always starting with "/". Nothing when the URI has no path part
// that can be decoded (bad escapes, an encoded NUL).
std::optional<std::string> requestPath(std::string_view uri);

}  // namespace corvexa::shell
