/*
 * Builds, encodes and resolves URLs as plain strings, with no shared state. encodeQuery walks a
 * JSON object and hands each value to addPair, which percent-encodes names and values; withQuery
 * then attaches that text to an address. resolveUrl works apart from these: it cuts the base into
 * origin, path and query, picks a case by how the reference begins, and passes merged paths
 * through removeDotSegments.
 */
#include "corvexa/engine/http/url.h"

#include <vector>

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
  // Works byte by byte; unsigned, because a negative char would make c >> 4 a bad index into kHex.
  // A UTF-8 "é" (C3 A9) becomes "%C3%A9", and a space "%20", not "+".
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
  // Strings go in without JSON quotes; other values, nested objects included, go in as their JSON
  // text.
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

// {"a":1,"b":[2,3],"c":null} gives "a=1&b[]=2&b[]=3". Nulls and empty arrays add nothing, and a
// query that is not an object gives an empty string.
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

namespace corvexa::engine {
namespace {

// A scheme: a letter, then letters, digits, "+", "-" or ".", then ":", all
// before any "/", "?" or "#".
bool hasScheme(std::string_view ref) {
  size_t colon = ref.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  // Without any of these characters the search gives npos, which is larger than the colon's index,
  // so the check passes. "a/b:c" stops here.
  if (ref.find_first_of("/?#") < colon) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(ref[0])) return false;
  for (size_t i = 1; i < colon; ++i) {
    char c = ref[i];
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

std::string removeDotSegments(std::string_view path) {
  std::vector<std::string_view> kept;
  const bool absolute = !path.empty() && path.front() == '/';
  bool trailingSlash = false;
  size_t at = absolute ? 1 : 0;
  // "<=" admits one more, empty segment after a final "/", which is how "/a/" keeps its slash.
  while (at <= path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(at, end - at);
    const bool last = end == path.size();
    if (segment == "." || segment == "..") {
      // At the root there is nothing to pop, so a surplus ".." is dropped.
      if (segment == ".." && !kept.empty()) kept.pop_back();
      // A dot segment at the end names a folder: "/a/b/.." becomes "/a/", not "/a".
      trailingSlash = last;
    } else {
      kept.push_back(segment);
      trailingSlash = false;
    }
    at = end + 1;
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  if (trailingSlash && !kept.empty()) out += '/';
  return out;
}

}  // namespace

std::string resolveUrl(std::string_view base, std::string_view ref) {
  size_t schemeEnd = base.find("://");
  // Without an absolute base there is nothing to resolve against, so the reference comes back
  // unchanged.
  if (schemeEnd == std::string_view::npos || !hasScheme(base)) return std::string(ref);
  if (hasScheme(ref)) return std::string(ref);
  std::string_view scheme = base.substr(0, schemeEnd);  // without ":"
  if (ref.substr(0, 2) == "//") return std::string(scheme) + ":" + std::string(ref);

  size_t authorityEnd = base.find_first_of("/?#", schemeEnd + 3);
  if (authorityEnd == std::string_view::npos) authorityEnd = base.size();
  std::string origin(base.substr(0, authorityEnd));
  std::string_view rest = base.substr(authorityEnd);
  // When nothing is found, npos as the length takes the whole rest.
  std::string_view basePath = rest.substr(0, rest.find_first_of("?#"));
  std::string_view withQuery = rest.substr(0, rest.find('#'));

  if (ref.empty()) return origin + std::string(withQuery);
  if (ref.front() == '#') return origin + std::string(withQuery) + std::string(ref);
  if (ref.front() == '?') return origin + std::string(basePath) + std::string(ref);

  size_t pathEnd = ref.find_first_of("?#");
  if (pathEnd == std::string_view::npos) pathEnd = ref.size();
  std::string_view refPath = ref.substr(0, pathEnd);
  std::string_view refRest = ref.substr(pathEnd);
  std::string merged;
  // refPath has at least one character: empty references and those starting with "?" or "#" have
  // returned above.
  if (refPath.front() == '/') {
    merged = std::string(refPath);
  } else {
    // Relative to the base's folder; a base without a path is at "/".
    size_t slash = basePath.rfind('/');
    merged = (slash == std::string_view::npos ? std::string("/")
                                              : std::string(basePath.substr(0, slash + 1))) +
             std::string(refPath);
  }
  return origin + removeDotSegments(merged) + std::string(refRest);
}

}  // namespace corvexa::engine
