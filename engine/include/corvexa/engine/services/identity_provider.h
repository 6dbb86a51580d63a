// IdentityProvider: the few calls the client makes to the identity provider
// itself (settings.authBaseUrl()): creating a password account, asking for a
// password-reset mail, and the address of the authorisation page for a social
// sign-in. Its answers are the provider's own JSON, not the core API's
// envelope, and its failures do not reach the failure registry.
#pragma once

#include <functional>
#include <string>

#include "corvexa/engine/http/api_context.h"
#include "corvexa/model/json/json.h"

namespace corvexa::engine {

inline constexpr const char* kPasswordConnection = "Username-Password-Authentication";
inline constexpr const char* kSignInScope =
    "openid profile email offline_access read:current_user update:current_user_metadata";

struct ProviderAnswer {
  bool ok = false;
  int status = 0;       // 0 without a response
  json::Document body;  // the parsed answer; null when it was not JSON
  std::string text;     // the answer's text
  // For a refusal: the provider's `description` (or `error_description`, or
  // the failure's message when nothing came back).
  std::string description;
};

class IdentityProvider {
 public:
  explicit IdentityProvider(ApiContext& context) : context_(context) {}

  // POST /dbconnections/signup {client_id, email, password, connection,
  // user_metadata: {signup_source}}.
  void signup(const std::string& email, const std::string& password,
              std::function<void(ProviderAnswer)> done);

  // POST /dbconnections/change_password {client_id, email, connection}.
  void changePassword(const std::string& email, std::function<void(ProviderAnswer)> done);

  // The authorisation page for `connection` with response type "code",
  // returning to `redirectUri` with `state`.
  std::string authorizeUrl(const std::string& connection, const std::string& redirectUri,
                           const std::string& state) const;

 private:
  void postJson(const std::string& path, std::string body,
                std::function<void(ProviderAnswer)> done);

  ApiContext& context_;
};

}  // namespace corvexa::engine
