/*
 * Reads and writes the text forms a web login exchanges: form-encoded fields, percent-encoded
 * values and HTML-escaped text. The functions keep no state and work byte by byte.
 */
#include "corvexa/server/identity/web_form.h"

#include "corvexa/model/encoding/percent_encoding.h"

namespace corvexa::server {

// Fields keep their order and duplicates. A pair without '=' gets an empty value, only the first
// '=' splits, and a pair that cannot be decoded is dropped while the rest are kept.
FormFields parseFormEncoded(std::string_view text) {
  FormFields fields;
  while (!text.empty()) {
    size_t amp = text.find('&');
    std::string_view pair = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    std::string name(pair.substr(0, eq));
    std::string value(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    // Plus signs must become spaces before percent-decoding, or an encoded plus would be lost too:
    // "1%2B2+3" has to give "1+2 3".
    for (char& c : name) {
      if (c == '+') c = ' ';
    }
    for (char& c : value) {
      if (c == '+') c = ' ';
    }
    auto decodedName = percentDecode(name);
    auto decodedValue = percentDecode(value);
    if (!decodedName || !decodedValue) continue;
    fields.emplace_back(std::move(*decodedName), std::move(*decodedValue));
  }
  return fields;
}

std::optional<std::string> formValue(const FormFields& fields, std::string_view name) {
  for (const auto& [n, v] : fields) {
    if (n == name) return v;
  }
  return std::nullopt;
}

std::string encodeQueryValue(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    // Bytes above 127 may be negative as char, which would index kHex out of range. As unsigned,
    // 0xC3 gives 12 and 3, so "%C3".
    auto u = static_cast<unsigned char>(c);
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

// One pass over the input, so the '&' of an entity just written is not escaped again.
std::string escapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace corvexa::server
