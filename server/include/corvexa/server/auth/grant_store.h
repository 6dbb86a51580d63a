// The secrets the server hands out and takes back later, kept only as
// SHA-256 digests so the database alone never holds a usable one:
//
//   refresh tokens         one per sign-in (a "session"), valid for the
//                          refresh lifetime, never rotated, revoked when the
//                          password changes
//   authorisation codes    from the Google/Apple stand-in to the code
//                          exchange: single use, 60 seconds, bound to the
//                          client and the callback address
//   password-reset tickets from the reset mail to the reset page: single
//                          use, one hour
//
// Each store works on one borrowed connection and belongs to its thread.
// Times are seconds since 1970.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvexa/model/status.h"
#include "corvexa/server/db/connection.h"

namespace corvexa::server {

struct RefreshSession {
  std::string id;  // the session id: the refresh token's "jti", the ID token's "sid"
  std::string userId;
  std::string application;
  int64_t expiresAt = 0;
};

class RefreshTokenStore {
 public:
  explicit RefreshTokenStore(db::Connection& connection) : db_(connection) {}

  Status insert(const RefreshSession& session, std::string_view token, const std::string& now);
  // The live session whose token is `token` (not revoked, not past `now`), or
  // nullopt.
  Result<std::optional<RefreshSession>> findLive(std::string_view token, int64_t now);
  // Whether session `id` belongs to `userId` and is neither revoked nor past
  // `now`.
  Result<bool> isLive(std::string_view id, std::string_view userId, int64_t now);
  // Revokes every session of `userId` except `keepId` (empty: all of them).
  Status revokeAllOf(std::string_view userId, std::string_view keepId, const std::string& now);

 private:
  db::Connection& db_;
};

// A social sign-in sent to an OpenID provider, until the provider sends the
// person back: where the client wants to return, and the secrets that tie
// the provider's answer to this request (state, nonce, PKCE verifier).
struct SocialSignIn {
  std::string connection;
  std::string clientId;
  std::string redirectUri;  // the client's callback, with its query
  std::string clientState;  // the client's own state, given back to it
  std::string nonce;
  std::string codeVerifier;
  int64_t expiresAt = 0;
};

class SocialSignInStore {
 public:
  explicit SocialSignInStore(db::Connection& connection) : db_(connection) {}

  // Stores the request under `state`, dropping requests that expired before
  // `now`.
  Status insert(std::string_view state, const SocialSignIn& request, int64_t now);
  // Takes the request of `state` (it is gone afterwards), or nullopt when
  // there is none; its expiry is the caller's to check.
  Result<std::optional<SocialSignIn>> take(std::string_view state);

 private:
  db::Connection& db_;
};

struct AuthorizationCode {
  std::string userId;
  std::string clientId;
  std::string redirectUri;  // the callback address without its query
  int64_t expiresAt = 0;
};

class AuthorizationCodeStore {
 public:
  explicit AuthorizationCodeStore(db::Connection& connection) : db_(connection) {}

  // Stores `code`, dropping codes that expired before `now`.
  Status insert(std::string_view code, const AuthorizationCode& grant, int64_t now);
  // Removes `code` and gives what it was for, whether or not it has expired
  // (the caller checks), or nullopt when it is unknown or was used.
  Result<std::optional<AuthorizationCode>> take(std::string_view code);

 private:
  db::Connection& db_;
};

class ResetTicketStore {
 public:
  explicit ResetTicketStore(db::Connection& connection) : db_(connection) {}

  Status insert(std::string_view ticket, std::string_view userId, int64_t expiresAt,
                const std::string& now);
  // The user of a ticket that is unused and not past `now`, or nullopt.
  Result<std::optional<std::string>> findLive(std::string_view ticket, int64_t now);
  // Marks every ticket of `userId` used, so a reset link works once and an
  // older mail's link dies with it.
  Status useAllOf(std::string_view userId, const std::string& now);

 private:
  db::Connection& db_;
};

}  // namespace corvexa::server
