/*
 * Produces a message's text from its default wording and a list of values. The JSON overload of
 * translate turns an object into that list and passes it to the other overload, which calls fill
 * to replace the {{name}} marks. The id serves as the text when the default is empty.
 */
#include "corvexa/engine/i18n/catalogue.h"

namespace corvexa::engine {
namespace {

std::string fill(std::string_view text, const Placeholders& values) {
  if (values.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t open = text.find("{{", i);
    if (open == std::string_view::npos) break;
    size_t close = text.find("}}", open + 2);
    // An unclosed "{{" ends the search; the append after the loop copies it as plain text.
    if (close == std::string_view::npos) break;
    out.append(text, i, open - i);
    std::string_view name = text.substr(open + 2, close - open - 2);
    // Spaces inside the braces are allowed: {{ count }}.
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    bool found = false;
    for (const auto& [key, value] : values) {
      if (key == name) {
        out += value;
        found = true;
        break;
      }
    }
    // An unknown placeholder stays visible rather than vanishing.
    if (!found) out.append(text, open, close + 2 - open);
    // Continues after the mark in the source text, so braces inside an inserted value are not
    // expanded again.
    i = close + 2;
  }
  out.append(text, i, std::string_view::npos);
  return out;
}

}  // namespace

std::string translate(std::string_view id, std::string_view defaultText,
                      const Placeholders& values) {
  if (defaultText.empty()) return std::string(id);
  return fill(defaultText, values);
}

std::string translate(std::string_view id, std::string_view defaultText,
                      const json::Value& values) {
  Placeholders list;
  if (values.IsObject()) {
    for (auto it = values.MemberBegin(); it != values.MemberEnd(); ++it) {
      std::string name(it->name.GetString(), it->name.GetStringLength());
      if (it->value.IsString()) {
        list.emplace_back(name, std::string(it->value.GetString(), it->value.GetStringLength()));
      } else {
        // Non-strings appear as their JSON text, so 5 becomes "5".
        list.emplace_back(name, json::stringify(it->value));
      }
    }
  }
  return translate(id, defaultText, list);
}

}  // namespace corvexa::engine
