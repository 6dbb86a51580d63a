/*
 * Tells whether text is well-formed UTF-8 without NUL characters, and applies that test to the
 * strings of a JSON tree, member names included. The tree walk stops at the first string that
 * fails.
 */
#include "corvexa/server/http/text_check.h"

#include <cstdint>

namespace corvexa::server {

bool isCleanText(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    unsigned char c = *p;
    if (c == 0) return false;
    if (c < 0x80) {
      ++p;
      continue;
    }
    // The length of the sequence and the least code point it may encode,
    // so overlong forms are refused.
    size_t length;
    char32_t point;
    char32_t least;
    if ((c & 0xe0) == 0xc0) {
      length = 2, point = c & 0x1f, least = 0x80;
    } else if ((c & 0xf0) == 0xe0) {
      length = 3, point = c & 0x0f, least = 0x800;
    } else if ((c & 0xf8) == 0xf0) {
      length = 4, point = c & 0x07, least = 0x10000;
    } else {
      return false;  // a continuation byte without a lead, or 0xf8–0xff
    }
    // A sequence cut off by the end of the text fails here, which also keeps the loop below from
    // reading past the end.
    if (static_cast<size_t>(end - p) < length) return false;
    for (size_t i = 1; i < length; ++i) {
      if ((p[i] & 0xc0) != 0x80) return false;
      point = (point << 6) | (p[i] & 0x3f);
    }
    // For example 0xc0 0xaf decodes to 0x2f, below the least of 0x80 for two bytes, so it is
    // refused.
    if (point < least || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) return false;
    p += length;
  }
  return true;
}

bool hasOnlyCleanText(const json::Value& value) {
  if (value.IsString()) return isCleanText({value.GetString(), value.GetStringLength()});
  if (value.IsArray()) {
    for (const auto& item : value.GetArray()) {
      if (!hasOnlyCleanText(item)) return false;
    }
  } else if (value.IsObject()) {
    for (const auto& member : value.GetObject()) {
      if (!hasOnlyCleanText(member.name) || !hasOnlyCleanText(member.value)) return false;
    }
  }
  return true;
}

}  // namespace corvexa::server
