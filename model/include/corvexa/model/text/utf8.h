// UTF-8 helpers for code-point counting and cutting.
//
// Names are counted and cut in Unicode code points, never in bytes, so that a
// label never ends inside a multi-byte sequence. Malformed bytes count as one
// code point each (U+FFFD), which keeps every cut on a byte boundary the input
// already had. Pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvexa::utf8 {

// The code points of `text`.
std::u32string decode(std::string_view text);

// `points` written as UTF-8.
std::string encode(std::u32string_view points);

// The number of code points in `text`.
size_t length(std::string_view text);

// True for the code points that JavaScript's String.prototype.trim() removes.
bool isWhiteSpace(char32_t c);

// `text` without white space at either end.
std::u32string_view trim(std::u32string_view text);

}  // namespace corvexa::utf8
