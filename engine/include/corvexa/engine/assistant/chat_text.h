// The text rules of the streamed chat's input: the length of a message and
// the test for a pasted web address.
//
// Pure; no state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvexa::engine {

inline constexpr const char* kMessageRequired = "Message is required";
inline constexpr const char* kMessageTooLong = "Message must be less than 1000 characters";
inline constexpr size_t kMessageMaxLength = 1000;

// Nothing for a message that may be sent (1 to 1000 characters, counted as
// the page counts them: UTF-16 code units), else the text that says why not.
std::optional<std::string> validateChatMessage(std::string_view text);

// Whether a pasted text holds a web address: the model's validURL, the one
// test client and server share.
bool isWebAddress(std::string_view text);

}  // namespace corvexa::engine
