/*
 * Converts between UTF-8 bytes and code points, and classifies and trims white space on the code
 * point side. Decoding does not fail: a malformed byte becomes U+FFFD and reading goes on. Callers
 * decode first, work with indexes that count code points, and encode the pieces they keep.
 */
#include "corvexa/model/text/utf8.h"

namespace corvexa::utf8 {

std::u32string decode(std::string_view text) {
  std::u32string out;
  // A byte yields at most one code point, so the string does not have to grow.
  out.reserve(text.size());
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    auto b = static_cast<unsigned char>(text[i]);
    char32_t c = 0;
    size_t extra = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0 && b >= 0xC2) {
      c = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0 && b <= 0xF4) {
      c = b & 0x07;
      extra = 3;
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    bool ok = i + extra < n;  // the whole sequence is there
    for (size_t k = 1; ok && k <= extra; ++k) {
      auto cb = static_cast<unsigned char>(text[i + k]);
      if ((cb & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      // Each continuation byte adds six bits: for C3 A9, c starts as 3 and becomes (3 << 6) | 0x29
      // = 0xE9.
      c = (c << 6) | (cb & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are malformed.
    if (ok && ((extra == 2 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
               (extra == 3 && (c < 0x10000 || c > 0x10FFFF)))) {
      ok = false;
    }
    if (!ok) {
      // One byte is replaced and decoding resumes at the next, so a cut-off E2 82 at the end
      // yields two U+FFFD, and valid text after a bad byte is kept.
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(c);
    i += extra + 1;
  }
  return out;
}

std::string encode(std::u32string_view points) {
  std::string out;
  out.reserve(points.size());
  for (char32_t c : points) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

size_t length(std::string_view text) { return decode(text).size(); }

bool isWhiteSpace(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::u32string_view trim(std::u32string_view text) {
  size_t start = 0;
  size_t end = text.size();
  while (start < end && isWhiteSpace(text[start])) ++start;
  while (end > start && isWhiteSpace(text[end - 1])) --end;
  // The view points into the caller's characters, which must outlive it; text of white space alone
  // gives an empty view.
  return text.substr(start, end - start);
}

}  // namespace corvexa::utf8
