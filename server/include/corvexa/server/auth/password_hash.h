// Password hashes: Argon2id through libsodium's crypto_pwhash_str with its
// interactive limits (64 MiB, two passes), stored as the self-describing
// "$argon2id$v=19$m=…" text, which carries its own salt and parameters.
//
// Each call takes about a tenth of a second and 64 MiB of memory by design;
// run it on a worker thread. Safe from any thread after crypto::initCrypto().
#pragma once

#include <string>
#include <string_view>

#include "corvexa/model/status.h"

namespace corvexa::server {

// The stored form of `password`. Fails with kUnavailable when the memory for
// the hash cannot be had.
Result<std::string> hashPassword(std::string_view password);

// True when `password` matches `storedHash`; false for any other password and
// for a stored text that is not a hash.
bool verifyPassword(std::string_view storedHash, std::string_view password);

// Spends the time of one verification without a stored hash, so that a
// sign-in with an unknown address takes as long as one with a wrong
// password.
void verifyNothing(std::string_view password);

}  // namespace corvexa::server
