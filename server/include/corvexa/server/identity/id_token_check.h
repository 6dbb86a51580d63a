// Checking an ID token an OpenID provider issued: the signature against the
// provider's published keys (a JWK Set; RS256 and ES256), then the claims:
// issuer, audience (and the authorised party when there are several),
// expiry and the nonce the sign-in sent.
//
// Pure functions over their inputs; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "corvexa/model/json/json.h"
#include "corvexa/model/status.h"

namespace corvexa::server {

// What an ID token must say.
struct IdTokenExpectation {
  std::string issuer;
  std::string clientId;
  std::string nonce;
  int64_t nowSeconds = 0;
};

// Whether `token` is signed by a key of `jwks` (the JSON text of a JWK Set).
// kNotFound when its "kid" names no key of the set (the provider may have
// rotated its keys: fetch them again), kInvalidArgument for anything else
// wrong: not a JWT, an algorithm other than RS256 or ES256, a key that does
// not fit, a signature that does not match. The payload when it is good.
Result<json::Document> verifyTokenSignature(std::string_view token, std::string_view jwks);

// The claims of a verified payload against `expected`: "iss" equal, "aud"
// the client id or a list holding it (then "azp" the client id when the list
// has others), "exp" after now, "iat" not in the future beyond a little clock
// skew, "nonce" equal, "sub" present. kInvalidArgument naming the first
// claim at fault.
Status checkIdTokenClaims(const json::Value& claims, const IdTokenExpectation& expected);

}  // namespace corvexa::server
