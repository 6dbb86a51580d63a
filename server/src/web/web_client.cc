/*
 * Answers requests for the built web client from a directory on disk. serve wraps serveFromRoot,
 * which checks the path segments, resolves them below the root and passes the result to serveFile.
 * A path without a servable file gets index.html, except under "assets", where it gets a 404. The
 * page policy is built once in the constructor and set on each answer, errors included.
 */
#include "corvexa/server/web/web_client.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <utility>

namespace corvexa::server {
namespace {

// The first value lets a browser reuse a file for a year without asking, so a changed file needs a
// new name. The second lets it keep a copy but makes it ask each time, which the ETag can answer
// with a 304.
constexpr const char* kImmutable = "public, max-age=31536000, immutable";
constexpr const char* kRevalidate = "no-cache";

struct TypeByExtension {
  std::string_view extension;
  std::string_view type;
};

constexpr std::array kTypes = {
    TypeByExtension{"html", "text/html; charset=utf-8"},
    TypeByExtension{"js", "text/javascript"},
    TypeByExtension{"mjs", "text/javascript"},
    TypeByExtension{"css", "text/css"},
    TypeByExtension{"wasm", "application/wasm"},
    TypeByExtension{"json", "application/json"},
    TypeByExtension{"map", "application/json"},
    TypeByExtension{"webmanifest", "application/manifest+json"},
    TypeByExtension{"svg", "image/svg+xml"},
    TypeByExtension{"png", "image/png"},
    TypeByExtension{"jpg", "image/jpeg"},
    TypeByExtension{"jpeg", "image/jpeg"},
    TypeByExtension{"gif", "image/gif"},
    TypeByExtension{"webp", "image/webp"},
    TypeByExtension{"avif", "image/avif"},
    TypeByExtension{"ico", "image/x-icon"},
    TypeByExtension{"woff2", "font/woff2"},
    TypeByExtension{"woff", "font/woff"},
    TypeByExtension{"ttf", "font/ttf"},
    TypeByExtension{"otf", "font/otf"},
    TypeByExtension{"txt", "text/plain; charset=utf-8"},
    TypeByExtension{"pdf", "application/pdf"},
    TypeByExtension{"mp4", "video/mp4"},
    TypeByExtension{"webm", "video/webm"},
    TypeByExtension{"mp3", "audio/mpeg"},
};

Response notFound() { return Response::text(404, "Not found\n", "text/plain; charset=utf-8"); }

// True when `candidate` (canonical) lies inside `root` (canonical).
bool isInside(const std::filesystem::path& root, const std::filesystem::path& candidate) {
  auto r = root.native(), c = candidate.native();
  // The test for the slash keeps out siblings that share the prefix: with root "/srv/web",
  // "/srv/web2/a" has a "2" at that place. The root itself is too short to count as inside.
  return c.size() > r.size() && c.compare(0, r.size(), r) == 0 && c[r.size()] == '/';
}

bool etagMatches(std::string_view ifNoneMatch, std::string_view etag) {
  // A comma-separated list of tags, or "*".
  size_t pos = 0;
  // The position may equal the size after a trailing comma or for an empty header; the item is
  // then empty, matches nothing and ends the loop.
  while (pos <= ifNoneMatch.size()) {
    size_t comma = ifNoneMatch.find(',', pos);
    std::string_view item = ifNoneMatch.substr(
        pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    // If-None-Match compares weakly, so W/"5-1" matches "5-1".
    if (item.substr(0, 2) == "W/") item.remove_prefix(2);
    if (item == "*" || item == etag) return true;
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return false;
}

// Opens a regular file that is known to lie inside the web directory and
// builds its answer. Fails (returns nullopt) when it is not a regular file.
std::optional<Response> serveFile(const Request& request, const std::filesystem::path& path,
                                  const char* cacheControl) {
  // O_NOFOLLOW refuses a symbolic link as the last part of the path. A resolved path has none
  // unless the file was swapped since, but index.html is passed unresolved, so it must be a real
  // file.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  FileHandle file(fd);
  struct stat st {};
  // Asks the open descriptor, not the path, so that type, size and time belong to the very file
  // that is sent.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;

  char etag[64];
  // The quotes are part of the tag. A file of 4096 bytes changed 2 s and 1 ns after the epoch gets
  // "1000-77359401": the size, then the nanoseconds, both in hex.
  std::snprintf(etag, sizeof etag, "\"%llx-%llx\"", static_cast<unsigned long long>(st.st_size),
                static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1000000000ull +
                    static_cast<unsigned long long>(st.st_mtim.tv_nsec));

  Response response;
  response.headers.set("Cache-Control", cacheControl);
  response.headers.set("ETag", etag);
  if (auto inm = request.headers.get("If-None-Match"); inm && etagMatches(*inm, etag)) {
    response.status = 304;
    return response;
  }
  response.headers.set("Content-Type",
                       std::string(WebClient::contentTypeFor(path.filename().native())));
  response.file = std::move(file);
  response.fileSize = static_cast<uint64_t>(st.st_size);
  return response;
}

}  // namespace

// The hosts the desktop shell's policy names: social-media embeds (scripts
// and frames), the web fonts' style sheets and files, and the services the
// client talks to.
constexpr std::string_view kEmbedOrigins =
    "https://connect.facebook.net https://www.facebook.com https://www.instagram.com"
    " https://platform.linkedin.com https://www.linkedin.com https://www.youtube.com"
    " https://www.youtube-nocookie.com https://www.tiktok.com https://assets.pinterest.com"
    " https://www.pinterest.com https://platform.twitter.com https://twitter.com https://x.com";
constexpr std::string_view kStyleHosts = "https://fonts.googleapis.com";
constexpr std::string_view kFontHosts = "https://fonts.gstatic.com";
constexpr std::string_view kConnectHosts =
    "https://*.corvexa.app https://*.auth0.com https://*.sentry.io https://*.amazonaws.com"
    " https://releases.corvexa.app";

std::string WebClient::pagePolicy(std::string_view serverOrigin) {
  // The leading space belongs to the value, so it can be appended to a source list directly and
  // adds nothing when there is no origin.
  std::string server = serverOrigin.empty() ? "" : " " + std::string(serverOrigin);
  auto join = [](std::string_view fixed, std::string_view hosts) {
    return std::string(fixed) + " " + std::string(hosts);
  };
  std::string policy;
  auto directive = [&policy](std::string_view name, const std::string& sources) {
    if (!policy.empty()) policy += "; ";
    policy += name;
    policy += ' ';
    policy += sources;
  };
  directive("default-src", "'self'");
  directive("style-src", join("'self' 'unsafe-inline'", kStyleHosts));
  directive("media-src", "'self' https: data: blob:" + server);
  directive("img-src", "'self' https: data: blob:" + server);
  // 'wasm-unsafe-eval' lets WebAssembly compile without also allowing eval of script text.
  directive("script-src", join("'self' 'wasm-unsafe-eval'", kEmbedOrigins));
  directive("frame-src", join("'self'", kEmbedOrigins));
  directive("connect-src", "'self'" + server + " " + std::string(kConnectHosts));
  directive("font-src", join("'self'", kFontHosts));
  directive("worker-src", "'self' blob:");
  directive("object-src", "'none'");
  // This directive and the two after it don't fall back to default-src, so leaving one out would
  // lift its limit altogether.
  directive("base-uri", "'self'");
  directive("form-action", "'self'" + server);
  directive("frame-ancestors", "'none'");
  return policy;
}

WebClient::WebClient(std::filesystem::path root, std::string_view serverOrigin)
    : root_(std::move(root)), policy_(pagePolicy(serverOrigin)) {}

// The error code overload makes a missing or unreadable directory count as not built instead of
// throwing.
bool WebClient::isBuilt() const {
  std::error_code ec;
  return std::filesystem::is_regular_file(root_ / "index.html", ec);
}

std::string_view WebClient::contentTypeFor(std::string_view fileName) {
  // Only the part after the last dot counts, in either case: "app.min.JS" gives "JS" and so
  // text/javascript.
  size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string_view ext = fileName.substr(dot + 1);
  for (const auto& t : kTypes) {
    if (equalsIgnoreCase(t.extension, ext)) return t.type;
  }
  return "application/octet-stream";
}

Response WebClient::serve(const Request& request, const std::vector<std::string>& segments) const {
  Response response = serveFromRoot(request, segments);
  response.headers.set("Content-Security-Policy", policy_);
  response.headers.set("X-Frame-Options", "DENY");
  return response;
}

Response WebClient::serveFromRoot(const Request& request,
                                  const std::vector<std::string>& segments) const {
  std::filesystem::path relative;
  bool hidden = false;
  for (const auto& s : segments) {
    // The length 3 is given because the literal holds a NUL, at which the view would otherwise
    // end. A separator inside one segment would let it name several levels, as in "a/../b".
    if (s == "." || s == ".." ||
        s.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
      return Response::text(400, "Bad request\n", "text/plain; charset=utf-8");
    }
    if (s.empty()) continue;
    // Names with a leading dot are not looked up on disk; the request is treated as if no file
    // were there.
    if (s.front() == '.') hidden = true;
    relative /= s;
  }
  const bool inAssets = !segments.empty() && segments.front() == "assets";

  std::error_code ec;
  auto root = std::filesystem::canonical(root_, ec);
  if (ec) return notFound();

  if (!relative.empty() && !hidden) {
    // canonical follows symbolic links and fails for a missing path, so the check that follows
    // sees the real location and a link leading out of the root is not served.
    auto resolved = std::filesystem::canonical(root / relative, ec);
    if (!ec && isInside(root, resolved)) {
      if (auto r = serveFile(request, resolved, inAssets ? kImmutable : kRevalidate)) {
        return std::move(*r);
      }
    }
  }
  // A missing script or style sheet must not be answered with an HTML page. Other paths fall
  // through to index.html, so a path that names no file still loads the client.
  if (inAssets) return notFound();
  if (auto index = serveFile(request, root / "index.html", kRevalidate)) return std::move(*index);
  return Response::text(404, "The web client is not built.\n", "text/plain; charset=utf-8");
}

}  // namespace corvexa::server
