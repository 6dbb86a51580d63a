/*
 * Encodes a whole file as one line of standard padded Base64; an empty or unreadable file gives an
 * empty string.
 */
#include "test_files.h"

#include <sodium.h>

namespace corvexa::shell::testing {

std::string base64File(const std::string& path) {
  std::string raw = readText(path);
  std::string out(sodium_base64_encoded_len(raw.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()),
                    raw.size(), sodium_base64_VARIANT_ORIGINAL);
  // Drops the terminating NUL that the encoded length includes.
  out.resize(out.size() - 1);
  return out;
}

}  // namespace corvexa::shell::testing
