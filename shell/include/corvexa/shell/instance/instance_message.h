// The message a second launch sends to the running instance over the
// single-instance socket: its working directory (UTF-8), two NUL bytes, then
// its command-line arguments joined by single NUL bytes.
// Described in docs/formats/single-instance.md.
//
// Pure functions, safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvexa::shell {

// Largest message the running instance accepts.
inline constexpr std::size_t kMaxInstanceMessage = 64 * 1024;

struct InstanceMessage {
  std::string workingDirectory;
  std::vector<std::string> arguments;
};

std::string encodeInstanceMessage(const InstanceMessage& message);

// Nothing when the bytes hold no "\0\0" separator.
std::optional<InstanceMessage> decodeInstanceMessage(std::string_view bytes);

// The arguments as a bracketed list of quoted strings: ["a", "b\"c"].
// Quotes, backslashes and control characters are escaped; bytes that are not
// valid UTF-8 become U+FFFD.
std::string debugList(const std::vector<std::string>& items);

// The line the running instance prints for a second launch.
std::string secondInstanceLine(const std::vector<std::string>& arguments);

// The arguments that are links of the corvexa scheme ("corvexa:...").
std::vector<std::string> deepLinksIn(const std::vector<std::string>& arguments);

}  // namespace corvexa::shell
