// Reading a search request's text and turning it into a full-text query.
//
// The text a user typed never reaches the full-text engine's query language
// or SQL as it is: it is cut into words at white space, and each word becomes
// one quoted phrase (a quote inside it doubled), so operators such as OR,
// NEAR( or * are matched as words, never obeyed. Words with no letter or
// digit in them match nothing and are left out.
//
// Stateless functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvexa/model/status.h"

namespace corvexa::server {

// Words beyond this many are not searched for: a longer query finds what
// its first words find.
inline constexpr size_t kMaxSearchWords = 32;

// The value of `name` in a form-encoded query ("q=red+fox&page=2"): "+" as a
// space, then %XX escapes decoded, so "red+fox", "red%20fox" and "c%2B%2B"
// give "red fox", "red fox" and "c++". nullopt when the query has no such
// member; kInvalidArgument when the value's escapes are broken, it holds a
// NUL byte, or it is not UTF-8.
Result<std::optional<std::string>> queryValue(std::string_view rawQuery, std::string_view name);

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(std::string_view text);

// The words of `text`: runs between white space, at most kMaxSearchWords,
// each with at least one letter or digit (any non-ASCII character counts).
std::vector<std::string> searchWords(std::string_view text);

// The full-text query for `words`: every word a phrase that must match, in
// `column` when one is given (a column name of the index, never user text).
// With `prefixLast`, the last word also matches the start of longer words.
// Empty when there are no words (the search then finds nothing).
std::string matchExpression(const std::vector<std::string>& words, bool prefixLast,
                            std::string_view column = {});

}  // namespace corvexa::server
