/*
 * Checks a message's length, counted in UTF-16 units from its UTF-8 bytes, and tests text as a web
 * address through validURL.
 */
#include "corvexa/engine/assistant/chat_text.h"

#include "corvexa/model/text/valid_url.h"

namespace corvexa::engine {

std::optional<std::string> validateChatMessage(std::string_view text) {
  // An "é" has two bytes and counts 1; a four-byte emoji counts 2.
  size_t units = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte
    units += c >= 0xF0 ? 2 : 1;        // four-byte sequences are surrogate pairs
  }
  if (units == 0) return std::string(kMessageRequired);
  if (units > kMessageMaxLength) return std::string(kMessageTooLong);
  return std::nullopt;
}

bool isWebAddress(std::string_view text) { return validURL(text); }

}  // namespace corvexa::engine
