#include "corvexa/engine/http/url.h"

namespace corvexa::engine {

std::string joinUrl(std::string_view base, std::string_view path) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) return std::string(base);
  std::string url(base);
  url += '/';
  url += path;
  return url;
}

std::string encodeUriComponent(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '_' || c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' ||
                c == '(' || c == ')';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

namespace {

std::string scalarText(const json::Value& v) {
  if (v.IsString()) return std::string(v.GetString(), v.GetStringLength());
  return json::stringify(v);
}

void addPair(std::string& out, std::string_view name, const std::string& value,
             bool listItem = false) {
  if (!out.empty()) out += '&';
  out += encodeUriComponent(name);
  if (listItem) out += "[]";
  out += '=';
  out += encodeUriComponent(value);
}

}  // namespace

std::string encodeQuery(const json::Value& query) {
  std::string out;
  if (!query.IsObject()) return out;
  for (auto it = query.MemberBegin(); it != query.MemberEnd(); ++it) {
    std::string_view name(it->name.GetString(), it->name.GetStringLength());
    const json::Value& v = it->value;
    if (v.IsNull()) continue;
    if (v.IsArray()) {
      for (const auto& item : v.GetArray()) {
        if (!item.IsNull()) addPair(out, name, scalarText(item), true);
      }
      continue;
    }
    addPair(out, name, scalarText(v));
  }
  return out;
}

std::string withQuery(std::string url, const std::string& query) {
  if (query.empty()) return url;
  url += url.find('?') == std::string::npos ? '?' : '&';
  url += query;
  return url;
}

}  // namespace corvexa::engine
