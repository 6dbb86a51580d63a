// Percent-decoding (%XX escapes) of URL paths and form values, as the server
// reads request paths and forms and the desktop shell reads the addresses of
// its own scheme.
//
// A text that cannot be decoded safely is refused rather than repaired.
//
// Pure functions, safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvexa {

// Decodes the %XX escapes of `text` (either case of hex digit), once: "%252e"
// gives "%2e". Nullopt for a '%' not followed by two hex digits and for a NUL
// byte, escaped or not, so a decoded text never hides one. '+' is left as is:
// it means a space only in form-encoded values, which the caller turns into
// spaces before decoding.
std::optional<std::string> percentDecode(std::string_view text);

}  // namespace corvexa
