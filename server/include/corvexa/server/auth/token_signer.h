// TokenSigner: signs and checks JSON Web Tokens with HMAC-SHA-256 ("HS256").
//
// A token is "header.payload.signature", each part Base64url without
// padding. The header names the algorithm and the kind of token in "typ"
// ("JWT" for ID tokens, "at+jwt" for access tokens, "rt+jwt" for refresh
// tokens), so a token of one kind is never accepted as another. Only HS256 is
// ever accepted: a token claiming "none" or any other algorithm is refused
// before its signature is looked at.
//
// Checking a token here covers its form and signature; what the claims must
// say (expiry, issuer, audience) is the caller's to check.
//
// Immutable after construction; safe from any thread. The key never leaves
// the object.
#pragma once

#include <string>
#include <string_view>

#include "corvexa/model/json/json.h"
#include "corvexa/model/status.h"

namespace corvexa::server {

class TokenSigner {
 public:
  static constexpr size_t kMinKeyBytes = 32;

  // `key` must hold at least kMinKeyBytes bytes (checked where it is loaded).
  explicit TokenSigner(std::string key);
  ~TokenSigner();
  TokenSigner(const TokenSigner&) = delete;
  TokenSigner& operator=(const TokenSigner&) = delete;

  // A token of kind `typ` carrying `payloadJson`, which must be the text of a
  // JSON object.
  std::string sign(std::string_view typ, std::string_view payloadJson) const;

  // The payload of `token` when it is well formed, of kind `typ`, signed with
  // this key, and its payload is a JSON object. kInvalidArgument otherwise,
  // with a message for logs that never holds the token.
  Result<json::Document> verify(std::string_view token, std::string_view typ) const;

 private:
  std::string key_;
};

}  // namespace corvexa::server
