// Authenticator: the sign-in calls of the core API and the token holder's
// setters. Its own CoreApi starts without a user token ("Bearer false") and
// is rebuilt with the new ID token after each sign-in, code exchange and
// refresh. Single-threaded; the context must outlive the requests.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "corvexa/engine/http/core_api.h"
#include "corvexa/model/records/auth_response.h"

namespace corvexa::engine {

class Authenticator {
 public:
  // Log text of a refused password sign-in (never with the credentials).
  static constexpr const char* kAuthenticationFailed = "Authentication failed";
  static constexpr const char* kCodeExchangeFailed = "Code Exchange Authentication failed";
  static constexpr const char* kRefreshFailed = "Refresh Token Failed";

  explicit Authenticator(ApiContext& context);

  // POST auth/login {password, username, application}. On a reply whose data
  // holds the tokens, puts ID, refresh and access token into the holder and
  // answers them; otherwise logs "Authentication failed" and answers nullopt
  // with the refusal's HTTP status (0 when no answer came).
  void authenticateUsingCredentials(
      const std::string& username, const std::string& password, const std::string& application,
      std::function<void(std::optional<IAuthResponse>, int status)> done);

  // POST auth/token {code, redirect_uri, application}. Answers the whole
  // envelope and puts the three tokens into the holder; a reply without them
  // fails with "Code Exchange Authentication failed".
  void exchangeCode(const std::string& code, const std::string& redirectUri,
                    const std::string& application, ApiCallback done);

  // POST /auth/refreshToken {refreshToken, application} (application left out
  // when empty). Puts the new ID and access tokens into the holder, keeps the
  // given refresh token, answers the envelope; a reply without the tokens
  // fails with "Refresh Token Failed".
  void refreshToken(const std::string& refreshToken, const std::string& application,
                    ApiCallback done);

  // Puts an ID token into the holder; kInvalidArgument when it is not a JWT.
  Status authenticateUsingToken(const std::string& token);
  void setUserAccessToken(std::optional<std::string> token);
  void setUserRefreshToken(std::optional<std::string> token);
  const std::optional<std::string>& getUserToken() const;
  const std::optional<std::string>& getUserRefreshToken() const;
  const std::optional<std::string>& getKBToken() const;

 private:
  // Takes the tokens of `data` into the holder; false when they are missing
  // or the ID token is not a JWT (the holder is then unchanged).
  bool takeTokens(const json::Value& data, bool withRefresh);

  ApiContext& context_;
  CoreApi api_;
};

}  // namespace corvexa::engine
