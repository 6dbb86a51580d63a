/*
 * Maps a path's extension to a content type through a sorted constant table. extensionOf supplies
 * the lower-case extension to both contentTypeFor and isHtml, so the two judge a path alike. An
 * extension outside the table gets the generic binary type.
 */
#include "corvexa/shell/assets/content_type.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace corvexa::shell {
namespace {

// The extension is stored in lower case and without its dot, the form extensionOf returns.
struct Type {
  std::string_view extension;
  std::string_view contentType;
};

// Sorted by extension.
constexpr Type kTypes[] = {
    {"avif", "image/avif"},
    {"css", "text/css; charset=utf-8"},
    {"gif", "image/gif"},
    {"htm", "text/html; charset=utf-8"},
    {"html", "text/html; charset=utf-8"},
    {"ico", "image/x-icon"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"js", "text/javascript; charset=utf-8"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},
    {"otf", "font/otf"},
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"svg", "image/svg+xml"},
    {"ttf", "font/ttf"},
    {"txt", "text/plain; charset=utf-8"},
    {"wasm", "application/wasm"},
    {"webm", "video/webm"},
    {"webmanifest", "application/manifest+json"},
    {"webp", "image/webp"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"xml", "application/xml"},
};

std::string extensionOf(std::string_view path) {
  // Cutting at the last slash first keeps a dot in a directory name from counting: "/v1.2/readme"
  // has no extension.
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(name.substr(dot + 1));
  // tolower is undefined for negative values other than EOF, hence the cast to unsigned char.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace

std::string_view contentTypeFor(std::string_view path) {
  std::string ext = extensionOf(path);
  auto it = std::lower_bound(std::begin(kTypes), std::end(kTypes), ext,
                             [](const Type& t, const std::string& e) { return t.extension < e; });
  // lower_bound gives the first entry not less than ext, so "jpe" lands on "jpeg" and equality
  // must still be checked.
  if (it != std::end(kTypes) && it->extension == ext) return it->contentType;
  return "application/octet-stream";
}

bool isHtml(std::string_view path) {
  std::string ext = extensionOf(path);
  return ext == "html" || ext == "htm";
}

}  // namespace corvexa::shell
