// WebClient: serves the built web client (the output of the web build) from
// one directory.
//
// A path names a file below that directory or nothing at all: "." and ".."
// segments are refused, hidden names are never served, and a file reached
// through a symbolic link that leads outside the directory is treated as
// missing. A path that names no file answers index.html, so the client can
// start at any of its own routes ("/{mind id}/library" after a reload); only
// a missing file under /assets/ (the build's hashed files) is a plain 404, so
// a stale page learns that its script is gone instead of receiving HTML.
//
// Hashed files under /assets/ are cached for a year; everything else must be
// revalidated, with an ETag so an unchanged file costs a 304. Every answer
// carries the page's content security policy, which also forbids framing.
//
// Immutable after construction; safe from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "corvexa/server/http/request.h"
#include "corvexa/server/http/response.h"

namespace corvexa::server {

class WebClient {
 public:
  // `serverOrigin` ("https://corvexa.example"), when not empty, is allowed
  // in the policy besides the page's own origin.
  explicit WebClient(std::filesystem::path root, std::string_view serverOrigin = {});

  // The content security policy of the client's pages: what the desktop
  // shell allows its pages, plus `serverOrigin`, blob: pictures and media
  // (local previews of a chosen file), and no framing by any page.
  static std::string pagePolicy(std::string_view serverOrigin);

  // True when the directory holds an index.html.
  bool isBuilt() const;

  // Answers a GET or HEAD for `segments`, the percent-decoded path.
  Response serve(const Request& request, const std::vector<std::string>& segments) const;

  // The media type for a file name, by its extension; application/octet-stream
  // when unknown.
  static std::string_view contentTypeFor(std::string_view fileName);

 private:
  Response serveFromRoot(const Request& request, const std::vector<std::string>& segments) const;

  std::filesystem::path root_;
  std::string policy_;
};

}  // namespace corvexa::server
