/*
 * Serves release files from one flat directory: a manifest under a fixed route and other files by
 * name. Both routes go through openRelease(), which gives the response an open file and its size
 * instead of the bytes. Its empty optional becomes a 404, so a refused name and a missing file
 * look alike to the client.
 */
#include "corvexa/server/releases/releases.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "corvexa/server/http/envelope.h"

namespace corvexa::server {
namespace {

// Opens a regular file of `dir` named by one path segment. Hidden names and
// symbolic links are never served.
std::optional<Response> openRelease(const std::filesystem::path& dir, const std::string& name,
                                    const char* contentType) {
  // A slash could lead out of the directory, and a NUL would end the path early in open(). The dot
  // check also covers "..".
  if (name.empty() || name[0] == '.' || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  std::filesystem::path path = dir / name;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  FileHandle file(fd);
  struct stat st;
  // Asking the open descriptor, not the path, makes type and size those of the very file served,
  // even if the name is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  Response response;
  response.status = 200;
  response.headers.set("Content-Type", contentType);
  response.headers.set("Cache-Control", "no-store");
  response.file = std::move(file);
  response.fileSize = static_cast<uint64_t>(st.st_size);
  return response;
}

}  // namespace

void addReleaseRoutes(Router& router, const std::filesystem::path& releasesDir) {
  router.add("GET", "/core/app-versions/vantrel", [releasesDir](Request&) {
    std::optional<Response> manifest =
        openRelease(releasesDir, "manifest.json", "application/json");
    if (!manifest) return envelopeError(404, "No release is published");
    return std::move(*manifest);
  });
  router.add("GET", "/core/releases/{file}", [releasesDir](Request& request) {
    std::string name;
    // Without the parameter the name stays empty, which openRelease() refuses.
    for (const auto& [key, value] : request.params) {
      if (key == "file") name = value;
    }
    std::optional<Response> file = openRelease(releasesDir, name, "application/octet-stream");
    if (!file) return envelopeError(404, "Not found");
    return std::move(*file);
  });
}

}  // namespace corvexa::server
