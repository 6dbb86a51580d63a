/*
 * Speaks to the identity provider: posts sign-ups and password changes as JSON, and builds the
 * address for a browser sign-in. Both posts go through postJson, which turns each outcome,
 * transport failures included, into one ProviderAnswer, so callers test `ok` and read
 * `description` on failure. authorizeUrl sends nothing.
 */
#include "corvexa/engine/services/identity_provider.h"

#include "corvexa/engine/http/request_sender.h"
#include "corvexa/engine/http/url.h"

namespace corvexa::engine {

void IdentityProvider::postJson(const std::string& path, std::string body,
                                std::function<void(ProviderAnswer)> done) {
  HttpRequest request;
  request.method = "POST";
  request.url = joinUrl(context_.settings.authBaseUrl(), path);
  request.headers = {{"Content-Type", "application/json"}};
  request.body = std::move(body);
  request.timeoutMs = ApiContext::kRequestTimeoutMs;
  // The callback holds only `done`, so it does not need this object to exist when the answer
  // comes.
  sendWithTimeLimit(context_, std::move(request), {}, [done](TransportResult result) {
    ProviderAnswer answer;
    // Without a response the status and text keep their defaults, and only the description is set.
    if (result.kind != TransportResult::Kind::kResponse) {
      answer.description = result.message.empty() ? "Network Error" : result.message;
      return done(std::move(answer));
    }
    answer.status = result.response.status;
    answer.text = result.response.body;
    auto parsed = json::parse(result.response.body);
    // A body that is not JSON is no failure in itself: `ok` depends on the status alone, and
    // `text` keeps the raw body.
    if (parsed.isOk()) answer.body = std::move(parsed.value());
    answer.ok = answer.status >= 200 && answer.status < 300;
    if (!answer.ok) {
      // The first non-empty field wins, in this order. A 400 with only a "message" shows that
      // message, and a 500 with {} shows "Request failed with status code 500".
      answer.description = json::getString(answer.body, "description");
      if (answer.description.empty())
        answer.description = json::getString(answer.body, "error_description");
      if (answer.description.empty()) answer.description = json::getString(answer.body, "message");
      if (answer.description.empty()) {
        answer.description = "Request failed with status code " + std::to_string(answer.status);
      }
    }
    done(std::move(answer));
  });
}

void IdentityProvider::signup(const std::string& email, const std::string& password,
                              std::function<void(ProviderAnswer)> done) {
  json::Writer w;
  w.StartObject();
  w.Key("client_id");
  w.String(context_.settings.authClientId);
  w.Key("email");
  w.String(email);
  w.Key("password");
  w.String(password);
  w.Key("connection");
  w.String(kPasswordConnection);
  w.Key("user_metadata");
  w.StartObject();
  w.Key("signup_source");
  w.String(context_.settings.applicationName);
  w.EndObject();
  w.EndObject();
  postJson("/dbconnections/signup", w.str(), std::move(done));
}

// Takes no new password: the request names just the client, the email and the connection.
void IdentityProvider::changePassword(const std::string& email,
                                      std::function<void(ProviderAnswer)> done) {
  json::Writer w;
  w.StartObject();
  w.Key("client_id");
  w.String(context_.settings.authClientId);
  w.Key("email");
  w.String(email);
  w.Key("connection");
  w.String(kPasswordConnection);
  w.EndObject();
  postJson("/dbconnections/change_password", w.str(), std::move(done));
}

std::string IdentityProvider::authorizeUrl(const std::string& connection,
                                           const std::string& redirectUri,
                                           const std::string& state) const {
  const ClientSettings& s = context_.settings;
  // Values are encoded one by one, so a '&' inside redirectUri cannot start another parameter. The
  // code flow brings back a code of the kind Authenticator::exchangeCode takes.
  std::string query = "response_type=code&client_id=" + encodeUriComponent(s.authClientId) +
                      "&connection=" + encodeUriComponent(connection) +
                      "&redirect_uri=" + encodeUriComponent(redirectUri) +
                      "&scope=" + encodeUriComponent(kSignInScope);
  if (!s.authAudience.empty()) query += "&audience=" + encodeUriComponent(s.authAudience);
  // OAuth returns the state unchanged with the redirect, so the caller can match the answer to its
  // request.
  query += "&state=" + encodeUriComponent(state);
  return joinUrl(s.authBaseUrl(), "/authorize") + "?" + query;
}

}  // namespace corvexa::engine
