/*
 * Wraps libsodium's random source, SHA-256, HMAC-SHA-256 and constant-time comparison in functions
 * that take and return C++ strings. The functions keep no state of their own, but initCrypto has
 * to succeed before the others are used.
 */
#include "corvexa/server/auth/crypto.h"

#include <sodium.h>

#include "corvexa/model/encoding/base64url.h"

namespace corvexa::server::crypto {

Status initCrypto() {
  // sodium_init returns 1 when the library is already initialised, so only a negative result is a
  // failure and repeated calls are fine.
  if (sodium_init() < 0) return Status::unavailable("libsodium could not be initialised");
  return Status::ok();
}

std::string randomBytes(size_t n) {
  std::string out(n, '\0');
  randombytes_buf(out.data(), n);
  return out;
}

std::string randomToken(size_t bytes) { return base64UrlEncode(randomBytes(bytes)); }

std::string newUuid() {
  std::string b = randomBytes(16);
  b[6] = static_cast<char>((b[6] & 0x0f) | 0x40);  // version 4
  b[8] = static_cast<char>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    // char may be signed, and a byte such as 0xbf would then shift to a negative index into kHex.
    auto byte = static_cast<unsigned char>(b[i]);
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0f];
  }
  return out;
}

std::string sha256Hex(std::string_view data) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  // sodium_bin2hex also writes a terminating NUL, hence the extra byte, which the returned 64
  // characters leave out.
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return std::string(hex, crypto_hash_sha256_BYTES * 2);
}

std::string sha256(std::string_view data) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  // The digest is raw bytes and may contain zeros, so its length is passed explicitly.
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string hmacSha256(std::string_view key, std::string_view data) {
  // The init, update and final calls accept a key of any length, whereas the one-shot function
  // expects a key of fixed size.
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()),
                              key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(data.data()),
                                data.size());
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_final(&state, mac);
  // The state is derived from the key, so it is wiped before the stack memory is reused.
  sodium_memzero(&state, sizeof state);
  return std::string(reinterpret_cast<const char*>(mac), sizeof mac);
}

// Only the contents are compared in constant time; a difference in length returns at once.
bool constantTimeEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace corvexa::server::crypto
