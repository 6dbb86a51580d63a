// AuthData: the token holder. One per client (the engine's `Auth`), in memory
// only; the `session` slice keeps the persisted copy.
//
//   user token    the ID token, sent as the bearer token; with `userData`, its
//                 decoded payload (at least `exp`)
//   access token  the identity provider's access token
//   refresh token
//   mind token    the open mind's token, sent as X-Zelph-KB-Token; with
//                 `mindData`, its decoded payload
//
// Each token is either a text or absent ("false"). Setting the user or the
// mind token decodes its payload; a text that is not a JWT is refused and
// leaves the holder as it was. Single-threaded.
#pragma once

#include <optional>
#include <string>

#include "corvexa/model/json/json.h"
#include "corvexa/model/status.h"

namespace corvexa::engine {

class AuthData {
 public:
  AuthData();

  // kInvalidArgument, changing nothing, when `token` is not a JWT.
  Status setUserToken(const std::string& token);
  Status setKbToken(const std::string& token);
  void setAccessToken(std::optional<std::string> token) { accessToken_ = std::move(token); }
  void setRefreshToken(std::optional<std::string> token) { refreshToken_ = std::move(token); }
  // Empties the holder (each token absent, each payload an empty object).
  void clear();

  const std::optional<std::string>& userToken() const { return userToken_; }
  const std::optional<std::string>& accessToken() const { return accessToken_; }
  const std::optional<std::string>& refreshToken() const { return refreshToken_; }
  const std::optional<std::string>& kbToken() const { return kbToken_; }
  // Decoded payloads; empty objects while the token is absent.
  const json::Value& userData() const { return userData_; }
  const json::Value& mindData() const { return mindData_; }

 private:
  std::optional<std::string> userToken_;
  json::Document userData_;
  std::optional<std::string> accessToken_;
  std::optional<std::string> refreshToken_;
  std::optional<std::string> kbToken_;
  json::Document mindData_;
};

}  // namespace corvexa::engine
