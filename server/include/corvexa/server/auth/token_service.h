// TokenService: the tokens of a sign-in, and the checks of tokens that come
// back.
//
//   ID token       "typ" JWT, aud = the client id, the user's subject, e-mail
//                  and name, "sid" (the session) and the user's id under the
//                  claim "<namespace>/users/uuid"; the bearer token of the core
//                  API; lives for the ID token lifetime
//   access token   "typ" at+jwt, aud = the audience, "scope"; same lifetime
//   refresh token  "typ" rt+jwt, "jti" = the session; lives for the refresh
//                  lifetime, is stored only as its digest, never rotates, and
//                  dies with the session (a password change or reset)
//
// Every token carries "iss" (the public origin + "/"), "iat" and "exp" and is
// signed with the server's key (TokenSigner).
//
// Stateless apart from the context; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvexa/model/records/auth_response.h"
#include "corvexa/model/status.h"
#include "corvexa/server/app/app_context.h"
#include "corvexa/server/db/connection.h"
#include "corvexa/server/users/user_store.h"

namespace corvexa::server {

inline constexpr const char* kSignInScope =
    "openid profile email offline_access read:current_user update:current_user_metadata";

// Who a checked token speaks for.
struct TokenSubject {
  std::string userId;
  std::string sessionId;
};

class TokenService {
 public:
  explicit TokenService(const AppContext& context) : context_(context) {}

  std::string idToken(const UserRecord& user, const std::string& sessionId, int64_t now) const;
  std::string accessToken(const UserRecord& user, const std::string& sessionId, int64_t now) const;

  // Starts a session for `user`: stores a new refresh token and gives the
  // three tokens. `application` names the client that signed in.
  Result<IAuthResponse> startSession(db::Connection& connection, const UserRecord& user,
                                     const std::string& application) const;

  // New ID and access tokens for a live refresh token (no new refresh
  // token). kInvalidArgument when the token is forged, of another kind,
  // expired or revoked, or its user is gone.
  Result<IAuthResponse> refresh(db::Connection& connection, std::string_view refreshToken) const;

  // Checks an ID token presented as bearer: signature, kind, issuer,
  // audience, expiry, and that the session it names ("sid") still lives.
  // kInvalidArgument otherwise, kUnavailable when the session cannot be
  // looked up. Whether the user still exists is the caller's to check.
  Result<TokenSubject> checkIdToken(std::string_view token) const;

  // Checks an access token the same way (audience: the configured one).
  Result<TokenSubject> checkAccessToken(std::string_view token) const;

 private:
  // The subject of checked `claims`, when its session lives.
  Result<TokenSubject> liveSubject(const json::Value& claims) const;
  Result<json::Document> checkCommon(std::string_view token, std::string_view typ,
                                     std::string_view audience) const;

  const AppContext& context_;
};

}  // namespace corvexa::server
