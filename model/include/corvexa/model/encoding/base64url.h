// Base64url (RFC 4648, section 5): the alphabet of JSON Web Tokens, with "-"
// and "_" in place of "+" and "/", and padding optional.
//
// Pure functions, safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvexa {

// Encodes `bytes` without padding.
std::string base64UrlEncode(std::string_view bytes);

// Decodes `text`, with or without "=" padding. Also takes the standard
// alphabet's "+" and "/". Nullopt for any other character, padding in the
// middle, or a length no encoder can produce (one character over a group).
std::optional<std::string> base64UrlDecode(std::string_view text);

}  // namespace corvexa
