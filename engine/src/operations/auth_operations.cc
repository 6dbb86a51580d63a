// The sign-in operations: password sign-in and sign-up, social sign-in,
// password reset, token refresh and code exchange, the token holder's
// setters, and sign-out.
#include <memory>

#include "corvexa/engine/http/url.h"
#include "corvexa/engine/services/authenticator.h"
#include "corvexa/engine/services/identity_provider.h"
#include "operation_support.h"

namespace corvexa::engine::operations {
namespace {

constexpr const char* kWrongCredentials = "Wrong username or password";
// The server's words when it holds back sign-in attempts (429).
constexpr const char* kTooManyAttempts = "Too many attempts; try again later";
constexpr const char* kResetSent = "We've sent a new password to your email";
constexpr const char* kSomethingWentWrong = "Something went wrong, please try again later";

using namespace support;

std::string tokensJson(const IAuthResponse& tokens) {
  json::Writer w;
  writeAuthResponse(w, tokens);
  return w.str();
}

void authenticate(OperationEnv& env, const std::string& tokens) {
  dispatchText(env, "session/authenticate", tokens);
}

// A token argument: the text itself, or {"token": text}; null clears.
std::optional<std::string> tokenArg(const json::Value& args) {
  if (args.IsString()) return std::string(args.GetString(), args.GetStringLength());
  const json::Value* t = json::member(args, "token");
  if (t && t->IsString()) return std::string(t->GetString(), t->GetStringLength());
  return std::nullopt;
}

}  // namespace

// login {username, password, signupMetadata?}: signs in with the password;
// with `signupMetadata`, records it (setSignupMetadata) before the session is
// stored. Gives the tokens; "Wrong username or password" when refused, the
// server's "Too many attempts; try again later" when it holds attempts back.
void login(OperationEnv& env, const json::Value& args, MessageCallback report, Give give) {
  Give done = whileBusy(env, "auth", "login", std::move(give));
  const json::Value* metaArg = json::member(args, "signupMetadata");
  std::shared_ptr<json::Document> meta =
      metaArg && metaArg->IsObject() ? copyOf(*metaArg) : nullptr;
  auto authenticator = std::make_shared<Authenticator>(env.api);
  authenticator->authenticateUsingCredentials(
      json::getString(args, "username"), json::getString(args, "password"),
      env.api.settings.applicationName,
      [&env, authenticator, meta, report, done](std::optional<IAuthResponse> tokens, int status) {
        if (!tokens) {
          // Held back is not refused: "wrong password" would send the
          // person to try others or to make a second account.
          reportError(report, status == 429 ? kTooManyAttempts : kWrongCredentials);
          return done("null");
        }
        std::string result = tokensJson(*tokens);
        auto finish = [&env, result, done](const std::string&) {
          authenticate(env, result);
          done(result);
        };
        if (meta) return setSignupMetadata(env, *meta, report, finish);
        finish("");
      });
}

// signUp {username, password}: creates a password account at the identity
// provider. Gives the provider's answer; reports its description and gives
// nothing when refused.
void signUp(OperationEnv& env, const json::Value& args, MessageCallback report, Give give) {
  Give done = whileBusy(env, "auth", "sign-up", std::move(give));
  IdentityProvider(env.api).signup(
      json::getString(args, "username"), json::getString(args, "password"),
      [report, done](ProviderAnswer answer) {
        if (!answer.ok) {
          reportError(report, answer.description);
          return done("null");
        }
        done(answer.body.IsNull() ? json::quote(answer.text) : json::stringify(answer.body));
      });
}

// socialLogin {connection, invitationCode?, refererUrl?, state}: the address
// of the identity provider's page for a Google or Apple sign-in, returning to
// origin + "/auth/callback" with the invitation code and the referring
// address. Gives {"url"}; the caller keeps `state` (a random text it made)
// and checks it at the callback. Gives nothing without a state.
void socialLogin(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  std::string state = json::getString(args, "state");
  std::string connection = json::getString(args, "connection");
  if (state.empty() || connection.empty()) return give("null");
  std::string query;
  for (const char* name : {"invitationCode", "refererUrl"}) {
    std::string value = json::getString(args, name);
    if (value.empty()) continue;
    query += (query.empty() ? "" : "&") + std::string(name) + "=" + encodeUriComponent(value);
  }
  std::string redirect = joinUrl(env.api.settings.origin, "/auth/callback");
  if (!query.empty()) redirect += "?" + query;
  give(json::stringify(
      json::ObjectBuilder()
          .string("url", IdentityProvider(env.api).authorizeUrl(connection, redirect, state))
          .take()));
}

// resetPassword {email}: asks the identity provider for a password-reset
// mail. Gives true, or false when refused.
void resetPassword(OperationEnv& env, const json::Value& args, MessageCallback report, Give give) {
  Give done = whileBusy(env, "auth", "reset-password", std::move(give));
  IdentityProvider(env.api).changePassword(json::getString(args, "email"),
                                           [report, done](ProviderAnswer answer) {
                                             if (answer.ok) {
                                               reportSuccess(report, kResetSent);
                                               return done("true");
                                             }
                                             reportError(report, kSomethingWentWrong);
                                             done("false");
                                           });
}

// refreshToken {refreshToken, application?}: new ID and access tokens for the
// refresh token, stored in the session with that same refresh token. Gives
// the reply's data; nothing on failure.
void refreshToken(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  Give done = whileBusy(env, "auth", "refresh-token", std::move(give));
  std::string refresh = json::getString(args, "refreshToken");
  if (refresh.empty()) return done("null");
  auto authenticator = std::make_shared<Authenticator>(env.api);
  authenticator->refreshToken(refresh, json::getString(args, "application"),
                              [&env, authenticator, refresh, done](ApiResult result) {
                                if (!result.ok()) return done("null");
                                const json::Value& data = result.response->data();
                                auto tokens = authResponseFromJson(data);
                                if (!tokens.isOk()) return done("null");
                                tokens->refresh_token = refresh;
                                authenticate(env, tokensJson(tokens.value()));
                                done(json::stringify(data));
                              });
}

// exchangeCode {code, redirect_uri?, application?}: trades the code of a
// social sign-in for tokens, put into the token holder (not yet into the
// session). redirect_uri defaults to origin + "/auth/callback", application
// to the application's name. Gives the whole envelope; nothing on failure.
void exchangeCode(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  Give done = whileBusy(env, "auth", "exchange-code", std::move(give));
  std::string code = json::getString(args, "code");
  if (code.empty()) return done("null");
  std::string redirect =
      json::getString(args, "redirect_uri", joinUrl(env.api.settings.origin, "/auth/callback"));
  std::string application = json::getString(args, "application", env.api.settings.applicationName);
  auto authenticator = std::make_shared<Authenticator>(env.api);
  authenticator->exchangeCode(code, redirect, application, [authenticator, done](ApiResult result) {
    done(result.ok() ? json::stringify(result.response->body) : "null");
  });
}

// authenticateUsingToken (token): the ID token into the token holder. Gives
// false, changing nothing, when it is not a JWT.
void authenticateUsingToken(OperationEnv& env, const json::Value& args, MessageCallback,
                            Give give) {
  auto token = tokenArg(args);
  give(token && Authenticator(env.api).authenticateUsingToken(*token).isOk() ? "true" : "false");
}

// setUserAccessToken (token | null), setUserRefreshToken (token | null).
void setUserAccessToken(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  Authenticator(env.api).setUserAccessToken(tokenArg(args));
  give("true");
}

void setUserRefreshToken(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  Authenticator(env.api).setUserRefreshToken(tokenArg(args));
  give("true");
}

// logout: empties the session and the content slices, in this order. The
// filters, the panel widths and the migration's progress stay; so do the
// token holder's values, which the next sign-in overwrites.
void logout(OperationEnv& env, const json::Value&, MessageCallback, Give give) {
  struct Step {
    const char* action;
    const char* payload;
  } steps[] = {
      {"session/logout", "null"},
      {"nodes/setNodes", R"({"nodes":[]})"},
      {"knowledgeBases/setKnowledgeBasePermission", "null"},
      {"knowledgeBases/setKnowledgeBase", "null"},
      {"knowledgeBases/setKnowledgeBases", "[]"},
      {"knowledgeBases/setKBIconLibs", "[]"},
      {"knowledgeBases/setSynchronizing", "false"},
      {"knowledgeBases/setLastUpdate", "null"},
      {"user/setUser", "null"},
      {"areas/setAreas", "[]"},
      {"areas/setAreaGraph", "null"},
      {"relations/setRelations", "[]"},
      {"user/setOnboardingSteps", "[]"},
      {"quillarion/setConversation", "null"},
      {"quillarion/setConversations", "[]"},
  };
  for (const auto& step : steps) dispatchText(env, step.action, step.payload);
  give("true");
}

}  // namespace corvexa::engine::operations
