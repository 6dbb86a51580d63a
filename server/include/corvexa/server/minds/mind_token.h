// MindTokens: the access tokens of minds ("kb_token"), which the client
// fetches once per opening of a mind and sends with every request about that
// mind's content in the header X-Zelph-KB-Token.
//
// A mind token is a JWT signed with the server's key (TokenSigner, HS256)
// under its own kind, "typ": "kb+jwt", so an ID, access or refresh token is
// never accepted as a mind token, nor the other way round. Claims:
//
//   iss     the public origin + "/"
//   sub     the user the token was issued to (the user's id)
//   kbUuid  the mind's id
//   modify  whether the user could change the content when it was issued
//   iat     issue time, seconds since 1970
//   exp     expiry, iat + kMindTokenLifetimeSeconds
//
// The claims are only a statement of who asked for which mind: `modify` is a
// hint for the client's controls. What a request may do is decided from the
// database on every request (mind_access.h), so a removed or demoted
// collaborator loses rights at once, whatever their token says.
//
// Stateless apart from the context; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "corvexa/model/status.h"
#include "corvexa/server/app/app_context.h"

namespace corvexa::server {

// The header the client sends a mind token in.
inline constexpr const char* kMindTokenHeader = "X-Zelph-KB-Token";
// The JWT kind of mind tokens.
inline constexpr const char* kMindTokenTyp = "kb+jwt";
// The client never refreshes a mind token while a mind stays open, so it
// lives long; access is re-checked on every request anyway.
inline constexpr int64_t kMindTokenLifetimeSeconds = 30 * 24 * 3600;

struct MindTokenClaims {
  std::string mindId;  // kbUuid
  std::string userId;  // sub
  bool modify = false;
  int64_t issuedAt = 0;
  int64_t expiresAt = 0;
};

class MindTokens {
 public:
  explicit MindTokens(const AppContext& context) : context_(context) {}

  // A token for `userId` on `mindId`, issued now.
  std::string issue(std::string_view mindId, std::string_view userId, bool modify) const;

  // The claims of `token` when it is a mind token of this server: well
  // formed, HS256 under this server's key (so neither edited nor "alg":
  // "none"), of kind kMindTokenTyp, of this issuer, not expired, naming a
  // mind and a user. kInvalidArgument otherwise, with a message for logs
  // that never holds the token.
  Result<MindTokenClaims> check(std::string_view token) const;

 private:
  const AppContext& context_;
};

}  // namespace corvexa::server
