// The client's files compiled into the program: a constant table, sorted by
// path, of Brotli-compressed contents. The table itself is generated at build
// time from the web client's build output (tools/embed_assets.cc).
//
// The table is immutable; lookups and decompression are safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvexa::shell {

struct EmbeddedFile {
  const char* path;        // "/index.html", "/assets/index-3f2a.js"
  const char* compressed;  // Brotli stream
  std::size_t compressedSize;
  std::size_t size;  // size after decompression
};

// The generated table (embedded_assets.cc), sorted by path.
std::span<const EmbeddedFile> embeddedFiles();

class AssetTable {
 public:
  explicit AssetTable(std::span<const EmbeddedFile> files) : files_(files) {}

  // The file at `path` (decoded, starting with "/"), or null.
  const EmbeddedFile* find(std::string_view path) const;

  // The file that answers a request for `path`: the file itself, "/index.html"
  // for "/" and for any path that names no file (the client's own routes), or
  // null when not even "/index.html" is embedded.
  const EmbeddedFile* resolve(std::string_view path) const;

  std::size_t size() const { return files_.size(); }

 private:
  std::span<const EmbeddedFile> files_;
};

// The decompressed contents of `file`, or nothing when the stream is corrupt.
std::optional<std::string> decompress(const EmbeddedFile& file);

}  // namespace corvexa::shell
