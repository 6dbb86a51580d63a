/*
 * Signs a user in with a password, a code, a refresh token or a ready token, and puts the tokens
 * into the shared context. Answers from the server pass through takeTokens, which also rebuilds
 * api_ so that later requests carry the new ID token. The request callbacks hold `this`, so the
 * Authenticator must still exist when an answer arrives.
 */
#include "corvexa/engine/services/authenticator.h"

#include "corvexa/model/encoding/jwt.h"

namespace corvexa::engine {
namespace {

json::Document object() {
  json::Document d;
  d.SetObject();
  return d;
}

void add(json::Document& d, const char* name, const std::string& value) {
  d.AddMember(json::makeString(name, d.GetAllocator()), json::makeString(value, d.GetAllocator()),
              d.GetAllocator());
}

// A failure with the service's own text, keeping what the HTTP layer knew.
ApiResult refused(ApiResult result, const char* message) {
  // No failure here means that the request succeeded but its tokens were unusable. The result then
  // becomes a bad-response failure that keeps the status and drops the response. A failure from
  // the HTTP layer keeps its code and status, and only its message is replaced.
  if (!result.failure) {
    result.failure.emplace();
    result.failure->code = kErrBadResponse;
    if (result.response) result.failure->status = result.response->status;
    result.response.reset();
  }
  result.failure->message = message;
  return result;
}

}  // namespace

// Starts without a user token, since none is needed to sign in.
Authenticator::Authenticator(ApiContext& context)
    : context_(context), api_(context, std::nullopt) {}

bool Authenticator::takeTokens(const json::Value& data, bool withRefresh) {
  auto tokens = authResponseFromJson(data);
  // Both checks come before the first store, so an unusable answer leaves the present tokens and
  // api_ as they were.
  if (!tokens.isOk() || !jwt::decodePayload(tokens->id_token).isOk()) return false;
  context_.auth.setUserToken(tokens->id_token);
  context_.auth.setAccessToken(tokens->access_token);
  if (withRefresh) context_.auth.setRefreshToken(tokens->refresh_token);
  api_ = CoreApi(context_, tokens->id_token);
  return true;
}

void Authenticator::authenticateUsingCredentials(
    const std::string& username, const std::string& password, const std::string& application,
    std::function<void(std::optional<IAuthResponse>, int status)> done) {
  json::Document body = object();
  add(body, "password", password);
  add(body, "username", username);
  add(body, "application", application);
  api_.post("auth/login", body, [this, done](ApiResult result) {
    if (result.ok() && takeTokens(result.response->data(), true)) {
      done(authResponseFromJson(result.response->data()).value(), result.response->status);
      return;
    }
    context_.console(kAuthenticationFailed);
    // A failure's own status wins over the response's, and 0 means that neither is known. An
    // answer with unusable tokens can report 200 here, so callers must judge success by the
    // optional and not by the status.
    int status = result.response ? result.response->status : 0;
    if (result.failure && result.failure->status) status = *result.failure->status;
    done(std::nullopt, status);
  });
}

void Authenticator::exchangeCode(const std::string& code, const std::string& redirectUri,
                                 const std::string& application, ApiCallback done) {
  json::Document body = object();
  add(body, "code", code);
  add(body, "redirect_uri", redirectUri);
  add(body, "application", application);
  api_.post("auth/token", body, [this, done](ApiResult result) {
    if (result.ok() && takeTokens(result.response->data(), true)) return done(std::move(result));
    done(refused(std::move(result), kCodeExchangeFailed));
  });
}

void Authenticator::refreshToken(const std::string& refreshToken, const std::string& application,
                                 ApiCallback done) {
  json::Document body = object();
  add(body, "refreshToken", refreshToken);
  if (!application.empty()) add(body, "application", application);
  api_.post("/auth/refreshToken", body, [this, refreshToken, done](ApiResult result) {
    if (result.ok() && takeTokens(result.response->data(), false)) {
      // Stores the token that was sent, because takeTokens was told to leave the refresh token
      // alone and the caller's may differ from the one held.
      context_.auth.setRefreshToken(refreshToken);
      return done(std::move(result));
    }
    done(refused(std::move(result), kRefreshFailed));
  });
}

Status Authenticator::authenticateUsingToken(const std::string& token) {
  Status s = context_.auth.setUserToken(token);
  // If the holder refuses the token, api_ goes on with its former one.
  if (s.isOk()) api_ = CoreApi(context_, token);
  return s;
}

void Authenticator::setUserAccessToken(std::optional<std::string> token) {
  context_.auth.setAccessToken(std::move(token));
}

void Authenticator::setUserRefreshToken(std::optional<std::string> token) {
  context_.auth.setRefreshToken(std::move(token));
}

const std::optional<std::string>& Authenticator::getUserToken() const {
  return context_.auth.userToken();
}

const std::optional<std::string>& Authenticator::getUserRefreshToken() const {
  return context_.auth.refreshToken();
}

const std::optional<std::string>& Authenticator::getKBToken() const {
  return context_.auth.kbToken();
}

}  // namespace corvexa::engine
