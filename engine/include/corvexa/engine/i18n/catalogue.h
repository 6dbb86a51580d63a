// The text catalogue: every text a user sees is looked up by a message id
// with an English default given at the call.
//
// The catalogue carries no translations, so a lookup gives the call's default
// with its placeholders filled in, and a call without a default gives the id
// itself; a lookup never gives an empty text. Placeholders are written
// {{name}} and filled in as they are, without HTML escaping: callers render
// the result as text, never as markup.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvexa/model/json/json.h"

namespace corvexa::engine {

// Languages the catalogue is enabled for; the first is the fallback.
inline constexpr const char* kCatalogueLanguages[] = {"en", "es", "id", "nl"};

using Placeholders = std::vector<std::pair<std::string, std::string>>;

std::string translate(std::string_view id, std::string_view defaultText,
                      const Placeholders& values = {});

// The same, with placeholder values from a JSON object (strings and numbers;
// other values are written as JSON).
std::string translate(std::string_view id, std::string_view defaultText, const json::Value& values);

}  // namespace corvexa::engine
