/*
 * Hashes passwords with libsodium's crypto_pwhash_str and checks them against the stored text,
 * which carries its own salt and cost settings.
 */
#include "corvexa/server/auth/password_hash.h"

#include <sodium.h>

#include <mutex>

namespace corvexa::server {

Result<std::string> hashPassword(std::string_view password) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    return Status::unavailable("out of memory while hashing a password");
  }
  return std::string(out);
}

// An empty or overlong stored hash counts as a mismatch. crypto_pwhash_STRBYTES includes the final
// NUL, so a text of that size is already too long.
bool verifyPassword(std::string_view storedHash, std::string_view password) {
  // crypto_pwhash_str_verify needs a NUL-terminated hash.
  if (storedHash.empty() || storedHash.size() >= crypto_pwhash_STRBYTES) return false;
  std::string hash(storedHash);
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// Runs a check whose result is dropped, for callers with no stored hash to check against. The
// dummy hash is made once per process, and call_once keeps concurrent first calls from racing on
// it.
void verifyNothing(std::string_view password) {
  static std::once_flag once;
  static std::string dummy;
  std::call_once(once, [] {
    auto hashed = hashPassword("a password nobody has");
    if (hashed.isOk()) dummy = std::move(hashed).value();
  });
  verifyPassword(dummy, password);
}

}  // namespace corvexa::server
