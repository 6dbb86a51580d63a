// Checks of text that arrives to be stored: it must be well-formed UTF-8
// (no stray continuation bytes, overlong forms, surrogates or code points
// past U+10FFFF) and hold no NUL character. Such text would be stored as
// sent and handed back raw to every client that reads it.
//
// Pure functions; safe from any thread.
#pragma once

#include <string_view>

#include "corvexa/model/json/json.h"

namespace corvexa::server {

// The message of the 400 answer to text that fails these checks.
inline constexpr const char* kBadTextMessage = "Text must be valid UTF-8 without NUL characters";

// True when `text` is well-formed UTF-8 without NUL.
bool isCleanText(std::string_view text);

// True when every string in `value`, member names included, is clean text.
bool hasOnlyCleanText(const json::Value& value);

}  // namespace corvexa::server
