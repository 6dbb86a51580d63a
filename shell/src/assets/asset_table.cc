/*
 * Looks up brotli-compressed embedded files by path and unpacks them.
 */
#include "corvexa/shell/assets/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>

namespace corvexa::shell {

// The binary search needs files_ sorted by path in byte order; an unsorted table would miss
// entries.
const EmbeddedFile* AssetTable::find(std::string_view path) const {
  auto it = std::lower_bound(
      files_.begin(), files_.end(), path,
      [](const EmbeddedFile& f, std::string_view p) { return std::string_view(f.path) < p; });
  if (it == files_.end() || std::string_view(it->path) != path) return nullptr;
  return &*it;
}

// Unknown paths also get the index page, so the result is null only if that page is absent.
const EmbeddedFile* AssetTable::resolve(std::string_view path) const {
  if (path != "/" && !path.empty()) {
    if (const EmbeddedFile* file = find(path)) return file;
  }
  return find("/index.html");
}

std::optional<std::string> decompress(const EmbeddedFile& file) {
  std::string out(file.size, '\0');
  size_t decodedSize = out.size();
  // The decoded length must equal file.size exactly, so a shorter result counts as a failure too.
  if (BrotliDecoderDecompress(
          file.compressedSize, reinterpret_cast<const uint8_t*>(file.compressed), &decodedSize,
          reinterpret_cast<uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
      decodedSize != file.size) {
    return std::nullopt;
  }
  return out;
}

}  // namespace corvexa::shell
