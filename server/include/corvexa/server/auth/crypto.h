// The server's cryptographic primitives, over libsodium: secure random
// values, SHA-256 digests, HMAC-SHA-256 and a comparison that takes the same
// time whatever the bytes.
//
// Call initCrypto() once before any other function (Server does). After that
// every function is safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "corvexa/model/status.h"

namespace corvexa::server::crypto {

// Initialises libsodium. Fails with kUnavailable when the system offers no
// secure random source. Idempotent.
Status initCrypto();

// `n` bytes from the system's secure random source.
std::string randomBytes(size_t n);

// `bytes` random bytes, Base64url-encoded without padding: an unguessable
// text safe in paths, queries and file names (32 bytes give 43 characters).
std::string randomToken(size_t bytes = 32);

// A random (version 4) UUID in its usual lower-case text form.
std::string newUuid();

// The SHA-256 digest of `data` as 64 lower-case hex digits. Stored in place
// of refresh tokens, codes and reset tickets, so the database alone never
// holds a usable one.
std::string sha256Hex(std::string_view data);

// The SHA-256 digest of `data`, 32 raw bytes.
std::string sha256(std::string_view data);

// HMAC-SHA-256 of `data` under `key` (any length): 32 raw bytes.
std::string hmacSha256(std::string_view key, std::string_view data);

// True when `a` and `b` are equal, in a time that depends only on their
// lengths.
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace corvexa::server::crypto
