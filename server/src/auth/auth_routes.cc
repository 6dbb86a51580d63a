/*
 * Answers three sign-in requests: a username with a password, an authorization code, and a refresh
 * token. Each handler checks its body fields, borrows a database connection from the pool and ends
 * in tokensAnswer or in an error envelope. The first two open a new session through
 * TokenService::startSession, while the third draws on a session that already exists. Refused
 * credentials share one message per handler, so the answer does not say which check failed;
 * database failures go to internalError instead.
 */
#include "corvexa/server/auth/auth_routes.h"

#include "corvexa/server/app/handler_support.h"
#include "corvexa/server/auth/grant_store.h"
#include "corvexa/server/auth/password_hash.h"
#include "corvexa/server/auth/token_service.h"
#include "corvexa/server/http/envelope.h"

namespace corvexa::server {
namespace {

// Sign-in bodies are small; a larger one is not a sign-in.
constexpr uint64_t kAuthBodyLimit = 16 * 1024;
constexpr size_t kMaxApplication = 64;
constexpr const char* kWrongCredentials = "Wrong username or password";

Response tokensAnswer(const IAuthResponse& tokens) {
  json::Writer w;
  writeAuthResponse(w, tokens);
  Response r = envelope(200, {}, false, w.str());
  // Tokens must never be kept by a cache along the way.
  r.headers.set("Cache-Control", "no-store");
  return r;
}

// The label is optional: a missing one becomes empty, and a long one is cut rather than failing
// the sign-in, so 70 bytes keep their first 64.
std::string applicationOf(const json::Value& body) {
  std::string application = stringField(body, "application").value_or("");
  if (application.size() > kMaxApplication) application.resize(kMaxApplication);
  return application;
}

Response login(const AppContext& context, Request& request) {
  auto username = stringField(request.json, "username");
  auto password = stringField(request.json, "password");
  // Missing fields get the same answer as a wrong password.
  if (!username || !password) return envelopeError(401, kWrongCredentials);
  // This check stands before the lookup and the hashing, so a caller who is told to wait costs
  // neither. A nonzero result is the wait handed on to the answer.
  if (int64_t wait = attemptWait(context, request, *username)) return tooManyAttempts(wait);
  std::optional<UserRecord> account;
  {
    // The connection goes back before hashing, which takes far longer.
    auto lease = context.pool().acquire();
    if (!lease.isOk()) return internalError("database", lease.status());
    auto user = UserStore(*lease.value()).findByEmail(*username);
    if (!user.isOk()) return internalError("reading a user", user.status());
    account = std::move(user).value();
  }
  // An unknown address or an account without a password costs the same time
  // as a wrong password, so the answer's timing tells nothing.
  if (!account || !account->passwordHash) {
    Status s = context.hasher().verifyNothing(*password);
    // A full hashing queue must give the same answer here as for a known account below, or a busy
    // server would show which addresses exist.
    if (PasswordHasher::isBusy(s)) return tooManyAttempts(PasswordHasher::kRetryAfterSeconds);
    return envelopeError(401, kWrongCredentials);
  }
  auto matches = context.hasher().verify(*account->passwordHash, *password);
  if (!matches.isOk()) return tooManyAttempts(PasswordHasher::kRetryAfterSeconds);
  if (!matches.value()) return envelopeError(401, kWrongCredentials);
  // The first connection went back before hashing, so a second one is borrowed, and only once the
  // password has matched.
  auto lease = context.pool().acquire();
  if (!lease.isOk()) return internalError("database", lease.status());
  auto tokens =
      TokenService(context).startSession(*lease.value(), *account, applicationOf(request.json));
  if (!tokens.isOk()) return internalError("starting a session", tokens.status());
  return tokensAnswer(tokens.value());
}

Response exchangeCode(const AppContext& context, Request& request) {
  auto code = stringField(request.json, "code");
  auto redirect = stringField(request.json, "redirect_uri");
  if (!code || code->empty() || !redirect) return envelopeError(400, "Invalid authorization code");
  auto lease = context.pool().acquire();
  if (!lease.isOk()) return internalError("database", lease.status());
  // Taking the code uses it up, whatever follows: a code that reached the
  // wrong place must not work a second time.
  auto grant = AuthorizationCodeStore(*lease.value()).take(*code);
  if (!grant.isOk()) return internalError("taking a code", grant.status());
  // The query is dropped before comparing, so /cb?x=1 matches a grant stored for /cb.
  auto callback = withoutQuery(*redirect);
  // The order of these tests matters: the grant and the callback must be known to hold a value
  // before they are dereferenced. A code with expiresAt 1000 is already refused at second 1000.
  if (!grant.value() || grant.value()->expiresAt <= context.nowSeconds() || !callback ||
      *callback != grant.value()->redirectUri || grant.value()->clientId != context.clientId()) {
    return envelopeError(400, "Invalid authorization code");
  }
  auto user = UserStore(*lease.value()).findById(grant.value()->userId);
  if (!user.isOk()) return internalError("reading a user", user.status());
  // The grant carries only a user id, so the account is read afresh and may be gone by now.
  if (!user.value()) return envelopeError(400, "Invalid authorization code");
  auto tokens = TokenService(context).startSession(*lease.value(), *user.value(),
                                                   applicationOf(request.json));
  if (!tokens.isOk()) return internalError("starting a session", tokens.status());
  return tokensAnswer(tokens.value());
}

Response refreshTokens(const AppContext& context, Request& request) {
  auto refreshToken = stringField(request.json, "refreshToken");
  if (!refreshToken || refreshToken->empty()) return envelopeError(401, "Invalid refresh token");
  auto lease = context.pool().acquire();
  if (!lease.isOk()) return internalError("database", lease.status());
  auto tokens = TokenService(context).refresh(*lease.value(), *refreshToken);
  if (!tokens.isOk()) {
    // TokenService::refresh uses kInvalidArgument for a token that is unknown, revoked or expired.
    // That is the client's problem and gives 401; other codes count as a server failure.
    if (tokens.status().code() == Status::Code::kInvalidArgument) {
      return envelopeError(401, "Invalid refresh token");
    }
    return internalError("refreshing tokens", tokens.status());
  }
  return tokensAnswer(tokens.value());
}

}  // namespace

// Keeps what precedes the first '?', or the whole text if there is none. Empty input and input
// with a '#' give nullopt, so callers must test the result before using it.
std::optional<std::string> withoutQuery(std::string_view uri) {
  if (uri.empty() || uri.find('#') != std::string_view::npos) return std::nullopt;
  return std::string(uri.substr(0, uri.find('?')));
}

// The handlers capture the context by reference, so it must outlive the router that holds them.
void addAuthRoutes(Router& router, const AppContext& context) {
  RouteOptions json{.bodyLimit = kAuthBodyLimit, .json = true};
  router.add(
      "POST", "/core/auth/login", [&context](Request& r) { return login(context, r); }, json);
  router.add(
      "POST", "/core/auth/token", [&context](Request& r) { return exchangeCode(context, r); },
      json);
  router.add(
      "POST", "/core/auth/refreshToken",
      [&context](Request& r) { return refreshTokens(context, r); }, json);
}

}  // namespace corvexa::server
