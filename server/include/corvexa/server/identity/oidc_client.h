// OidcClient: this server as the client of OpenID providers (Google, Apple,
// or any standard issuer a team runs) for social sign-in with the
// authorisation code flow. It reads a provider's discovery document and
// published keys (each kept for an hour; the keys fetched again at once
// when a token names one they lack), exchanges a code for the provider's
// tokens with the client secret and the PKCE verifier, and checks the ID
// token it gets (id_token_check.h).
//
// Addresses must be https; plain http only to a loopback issuer (a provider
// on the same machine, as in tests). Safe from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "corvexa/model/json/json.h"
#include "corvexa/model/status.h"

namespace corvexa::server {

// One configured provider, behind one of the client's connections.
struct OidcProvider {
  std::string connection;  // "google-oauth2" or "apple"
  std::string issuer;      // e.g. "https://accounts.google.com"
  std::string clientId;
  std::string clientSecret;
};

// The endpoints of a provider's discovery document.
struct OidcEndpoints {
  std::string authorization;
  std::string token;
  std::string jwks;
};

// Whether `url` may be fetched or sent to for `issuer`: https, or http when
// both are on a loopback host.
bool isAllowedProviderUrl(std::string_view url, std::string_view issuer);

class OidcClient {
 public:
  explicit OidcClient(std::vector<OidcProvider> providers);

  // The provider of `connection`; null when none is configured.
  const OidcProvider* provider(std::string_view connection) const;

  // The provider's endpoints from its discovery document, whose "issuer"
  // must be the configured one. kUnavailable when it cannot be had.
  Result<OidcEndpoints> endpoints(const OidcProvider& provider, int64_t nowMs);

  // Exchanges an authorisation code at the token endpoint and gives the
  // claims of the ID token, checked (signature, issuer, audience, expiry,
  // `nonce`). kUnavailable when the provider cannot be reached,
  // kInvalidArgument when it refuses the code or the token is not good.
  Result<json::Document> redeemCode(const OidcProvider& provider, std::string_view code,
                                    std::string_view redirectUri, std::string_view verifier,
                                    std::string_view nonce, int64_t nowMs);

 private:
  struct Cached {
    OidcEndpoints endpoints;
    std::string keys;
    int64_t endpointsAtMs = -1;
    int64_t keysAtMs = -1;
  };
  Result<std::string> keys(const OidcProvider& provider, const OidcEndpoints& endpoints, bool fresh,
                           int64_t nowMs);

  std::vector<OidcProvider> providers_;
  std::mutex mutex_;
  std::unordered_map<std::string, Cached> cache_;  // by issuer
};

}  // namespace corvexa::server
