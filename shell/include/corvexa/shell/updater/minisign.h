// Verification of minisign signatures (Ed25519 through libsodium): the
// legacy format "Ed", which signs the bytes themselves, and the prehashed
// format "ED", which signs their BLAKE2b-512 hash. The trusted comment is
// covered by a second, global signature, which is checked too.
//
// Pure functions, safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvexa::shell::minisign {

struct PublicKey {
  std::array<uint8_t, 8> keyId;
  std::array<uint8_t, 32> key;
};

// Reads a public key from the text of a minisign public-key file (an
// untrusted-comment line, then the Base64 key line) or from the key line
// alone. Nothing when it is not an Ed25519 minisign key.
std::optional<PublicKey> parsePublicKey(std::string_view text);

// The same from the Base64 text of the whole public-key file, the form the
// build setting holds.
std::optional<PublicKey> parsePublicKeyBase64(std::string_view base64);

struct Verdict {
  bool ok = false;
  std::string error;           // why verification failed; empty when ok
  std::string trustedComment;  // the signed comment, when ok
};

// Checks `signatureFile` (the text of a .minisig file) over `data` with `key`:
// the algorithm must be "Ed" or "ED", the key ids must match, the signature
// must verify, and the global signature over the signature and the trusted
// comment must verify.
Verdict verify(const PublicKey& key, std::string_view signatureFile, std::string_view data);

// Decodes standard Base64 (with padding); nothing on bad input.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace corvexa::shell::minisign
