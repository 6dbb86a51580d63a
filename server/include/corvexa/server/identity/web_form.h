// The small pieces of the web the identity provider's own pages need:
// reading form-encoded text (queries and POSTed forms), encoding a query
// value, and escaping text for HTML.
//
// Stateless functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvexa::server {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// Splits "a=1&b=x+y%21" into its pairs, decoding "+" and %XX escapes. A pair
// that cannot be decoded (a bad escape, an encoded NUL) is dropped.
FormFields parseFormEncoded(std::string_view text);

// The first value of `name`, or nullopt.
std::optional<std::string> formValue(const FormFields& fields, std::string_view name);

// Percent-encodes everything but letters, digits and "-_.~".
std::string encodeQueryValue(std::string_view text);

// `text` with &, <, >, " and ' replaced by their entities.
std::string escapeHtml(std::string_view text);

}  // namespace corvexa::server
