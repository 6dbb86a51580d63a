#include "corvexa/server/identity/identity_routes.h"

#include <cstdio>

#include "corvexa/model/encoding/base64url.h"
#include "corvexa/model/text/utf8.h"
#include "corvexa/server/app/handler_support.h"
#include "corvexa/server/auth/auth_routes.h"
#include "corvexa/server/auth/crypto.h"
#include "corvexa/server/auth/grant_store.h"
#include "corvexa/server/auth/password_hash.h"
#include "corvexa/server/http/json_body.h"
#include "corvexa/server/identity/identity_pages.h"
#include "corvexa/server/identity/web_form.h"
#include "corvexa/server/users/accounts.h"

namespace corvexa::server {
namespace {

constexpr uint64_t kFormBodyLimit = 16 * 1024;
// Counted in code points, unlike the byte limit below: eight two-byte characters make 16 bytes and
// satisfy both.
constexpr size_t kMinPassword = 8;
constexpr size_t kMaxPasswordBytes = 1024;
constexpr size_t kMaxName = 255;     // code points
constexpr size_t kMaxSubject = 255;  // bytes of a provider's "sub"
constexpr const char* kResetSent = "We've just sent you an email to reset your password.";

// The provider's error answer: 400 {name, code, description, statusCode}.
Response providerError(std::string_view code, std::string_view description, int status = 400) {
  json::Writer w;
  w.StartObject();
  w.Key("name");
  w.String("BadRequestError");
  w.Key("code");
  w.String(code);
  w.Key("description");
  w.String(description);
  w.Key("statusCode");
  // The body repeats the HTTP status, so both are taken from the same argument.
  w.Int(status);
  w.EndObject();
  return Response::text(status, w.str(), "application/json");
}

// 429 in the provider's error format, with Retry-After: `seconds`.
Response tooMany(int64_t seconds) {
  Response r = providerError("too_many_attempts", "Too many attempts; try again later", 429);
  r.headers.set("Retry-After", std::to_string(seconds));
  return r;
}

// The detail goes to the server's log and the client gets a fixed text. The length is passed to
// fprintf because a string_view need not end in a NUL.
Response providerInternalError(std::string_view what, const Status& status) {
  std::fprintf(stderr, "server: %.*s: %s\n", static_cast<int>(what.size()), what.data(),
               status.message().c_str());
  return providerError("server_error", "Something went wrong", 500);
}

// The JSON object of a provider request; nullopt when the body is not one.
std::optional<json::Document> jsonBody(const Request& request) {
  auto parsed = parseJsonBody(request);
  if (!parsed.isOk() || !parsed->IsObject()) return std::nullopt;
  return std::move(parsed).value();
}

// Checks the client and the connection of a database-connection request;
// an error answer when they are not this server's.
std::optional<Response> checkClient(const AppContext& context, const json::Value& body) {
  // A missing or unusable field is compared as an empty string, so it needs no branch of its own.
  if (stringField(body, "client_id").value_or("") != context.clientId()) {
    return providerError("invalid_request", "Unknown client");
  }
  if (stringField(body, "connection").value_or("") != kPasswordConnection) {
    return providerError("invalid_request", "Unknown connection");
  }
  return std::nullopt;
}

// `text` cut to at most `max` code points, never inside a character.
std::string cutText(const std::string& text, size_t max) {
  if (utf8::length(text) <= max) return text;
  // With max 2, "aéb" becomes "aé", which is three bytes. Cutting after two bytes would have split
  // the é.
  return utf8::encode(utf8::decode(text).substr(0, max));
}

// Why `password` cannot be a password, or nullopt when it can.
std::optional<const char*> passwordProblem(const std::string& password) {
  if (utf8::length(password) < kMinPassword) {
    return "Password is too weak: use at least 8 characters";
  }
  if (password.size() > kMaxPasswordBytes) return "Password is too long";
  return std::nullopt;
}

// Creates an account with a password. The checks that need only the request come first, then the
// attempt limit, then the database, and the hash last, so a request that is refused early costs
// little.
Response signup(const AppContext& context, Request& request) {
  auto body = jsonBody(request);
  if (!body) return providerError("invalid_body", "Invalid request body");
  if (auto refused = checkClient(context, *body)) return std::move(*refused);
  std::string email = stringField(*body, "email").value_or("");
  std::string password = stringField(*body, "password").value_or("");
  if (!isValidEmail(email)) return providerError("invalid_email", "Enter a valid e-mail address");
  if (auto problem = passwordProblem(password)) return providerError("invalid_password", *problem);
  // Zero means go on; any other value is the wait in seconds and ends up in Retry-After.
  if (int64_t wait = attemptWait(context, request, email)) return tooMany(wait);

  auto lease = context.pool().acquire();
  if (!lease.isOk()) return providerInternalError("database", lease.status());
  // The same answer for a taken address as for any other refusal, so the
  // sign-up form cannot be used to list accounts by their words.
  auto existing = UserStore(*lease.value()).findByEmail(email);
  if (!existing.isOk()) return providerInternalError("reading a user", existing.status());
  if (existing.value()) return providerError("invalid_signup", "Invalid sign up");

  auto hash = context.hasher().hash(password);
  // Asked before isOk, since a busy hasher would otherwise be reported as an internal error and
  // the client would not learn that it may retry.
  if (PasswordHasher::isBusy(hash.status())) return tooMany(PasswordHasher::kRetryAfterSeconds);
  if (!hash.isOk()) return providerInternalError("hashing a password", hash.status());
  NewAccount account;
  account.email = email;
  account.passwordHash = std::move(hash).value();
  // Optional, and whatever the client sends, so the source is cut to 64 code points and a missing
  // one does not stop the sign-up.
  if (const json::Value* meta = json::member(*body, "user_metadata")) {
    account.signupSource = cutText(stringField(*meta, "signup_source").value_or(""), 64);
  }
  auto user = createAccount(context, *lease.value(), account);
  if (!user.isOk()) {
    // Another request can take the address between the look-up above and this call, so a refusal
    // by createAccount gets the same answer as a taken address.
    if (user.status().code() == Status::Code::kInvalidArgument) {
      return providerError("invalid_signup", "Invalid sign up");
    }
    return providerInternalError("creating an account", user.status());
  }
  json::Writer w;
  w.StartObject();
  w.Key("_id");
  w.String(user->id);
  w.Key("email");
  w.String(user->email);
  w.Key("email_verified");
  // Nothing in this handler confirms the address, so it is reported as unverified.
  w.Bool(false);
  w.EndObject();
  return Response::text(200, w.str(), "application/json");
}

// The hour is fixed text and has to be kept in step with kResetTicketSeconds. That the link works
// once rests on resetSubmit, which uses up the tickets when it sets the password.
std::string resetMailText(const std::string& link) {
  return "Hello,\n"
         "\n"
         "Someone asked to reset the password of the Corvexa account of this address.\n"
         "To choose a new password, open this link within an hour:\n"
         "\n" +
         link +
         "\n"
         "\n"
         "The link works once. If you did not ask for this, ignore this mail: your\n"
         "password stays as it is.\n";
}

// Changes no password itself: it mails a link with a ticket, and resetForm and resetSubmit do the
// rest.
Response changePassword(const AppContext& context, Request& request) {
  auto body = jsonBody(request);
  if (!body) return providerError("invalid_body", "Invalid request body");
  if (auto refused = checkClient(context, *body)) return std::move(*refused);
  std::string email = stringField(*body, "email").value_or("");
  if (!isValidEmail(email)) return providerError("invalid_email", "Enter a valid e-mail address");
  // Built once and returned wherever the outcomes must look alike: no such account, an account
  // without a password, too many mails, and a mail that was sent or failed.
  Response sent = Response::text(200, kResetSent, "text/plain; charset=utf-8");
  if (int64_t wait = attemptWait(context, request, email)) return tooMany(wait);

  auto lease = context.pool().acquire();
  if (!lease.isOk()) return providerInternalError("database", lease.status());
  auto user = UserStore(*lease.value()).findByEmail(email);
  if (!user.isOk()) return providerInternalError("reading a user", user.status());
  // Google and Apple accounts have no password here, and unknown addresses
  // get the same answer without a mail.
  if (!user.value() || !user.value()->passwordHash) return sent;
  // However often it is asked, an account gets only a few mails an hour:
  // the answer stays the same, so it tells nothing either.
  if (context.resetMails().take(user.value()->id, context.nowMs()) > 0) return sent;

  std::string ticket = crypto::randomToken();
  // Stored before the mail is sent, so a link that arrives has a ticket behind it, and a failed
  // insert sends no mail.
  Status s = ResetTicketStore(*lease.value())
                 .insert(ticket, user.value()->id, context.nowSeconds() + kResetTicketSeconds,
                         isoTime(context.nowMs()));
  if (!s.isOk()) return providerInternalError("storing a reset ticket", s);
  std::string link = context.publicUrl() + "/lo/reset?ticket=" + ticket;
  s = context.mailer().send(
      MailMessage{user.value()->email, "Reset your Corvexa password", resetMailText(link)});
  // A failed delivery is the operator's to see; the answer stays the same,
  // or it would tell which addresses have accounts.
  if (!s.isOk()) std::fprintf(stderr, "server: reset mail not sent: %s\n", s.message().c_str());
  return sent;
}

// Only looks the ticket up and does not use it, so opening the link twice, or a mail program
// fetching it in advance, leaves it valid for the submission.
Response resetForm(const AppContext& context, Request& request) {
  std::string ticket = formValue(parseFormEncoded(request.query()), "ticket").value_or("");
  auto lease = context.pool().acquire();
  if (!lease.isOk()) return internalError("database", lease.status());
  auto user = ResetTicketStore(*lease.value()).findLive(ticket, context.nowSeconds());
  if (!user.isOk()) return internalError("reading a reset ticket", user.status());
  if (!user.value()) return resetLinkInvalidPage();
  return resetPasswordPage(ticket, "");
}

// Sets the new password for the ticket's account. The ticket is checked before the fields, so a
// dead link is reported as such and not as a form error. A refused password shows the form again
// with the same ticket, which has not been used yet.
Response resetSubmit(const AppContext& context, Request& request) {
  FormFields form = parseFormEncoded(request.body);
  std::string ticket = formValue(form, "ticket").value_or("");
  std::string password = formValue(form, "password").value_or("");
  std::string confirm = formValue(form, "confirm").value_or("");
  auto lease = context.pool().acquire();
  if (!lease.isOk()) return internalError("database", lease.status());
  auto userId = ResetTicketStore(*lease.value()).findLive(ticket, context.nowSeconds());
  if (!userId.isOk()) return internalError("reading a reset ticket", userId.status());
  if (!userId.value()) return resetLinkInvalidPage();
  if (auto problem = passwordProblem(password)) return resetPasswordPage(ticket, *problem, 400);
  if (password != confirm) return resetPasswordPage(ticket, "The passwords do not match", 400);

  // Hashed before the write transaction begins, so the database is not held for writing while the
  // hasher works. This gap is one reason why the ticket has to be looked up a second time.
  auto hash = context.hasher().hash(password);
  if (PasswordHasher::isBusy(hash.status())) {
    return resetPasswordPage(ticket, "Too many requests at once; try again in a moment", 429);
  }
  if (!hash.isOk()) return internalError("hashing a password", hash.status());
  std::string now = isoTime(context.nowMs());
  auto tx = db::Transaction::begin(*lease.value(), db::TransactionMode::kWrite);
  if (!tx.isOk()) return internalError("database", tx.status());
  // Checked again inside the transaction: two submissions of one link must
  // not both set a password.
  auto still = ResetTicketStore(*lease.value()).findLive(ticket, context.nowSeconds());
  if (!still.isOk()) return internalError("reading a reset ticket", still.status());
  if (!still.value()) return resetLinkInvalidPage();
  // The password, the used tickets and the revoked refresh tokens are committed together, so a new
  // password never stands beside tokens that should have ended with the old one. The first failure
  // stays in s and skips the remaining steps, the commit included.
  Status s = UserStore(*lease.value()).updatePassword(*userId.value(), hash.value(), now);
  // Covers every ticket of the account, so links from earlier mails stop working too.
  if (s.isOk()) s = ResetTicketStore(*lease.value()).useAllOf(*userId.value(), now);
  // Whoever knew the old password is signed out at their next refresh.
  if (s.isOk()) s = RefreshTokenStore(*lease.value()).revokeAllOf(*userId.value(), "", now);
  if (s.isOk()) s = tx.value().commit();
  if (!s.isOk()) return internalError("setting a password", s);
  // Done only after the commit, so a change that failed leaves the sessions as they were.
  context.sessions().forgetUser(*userId.value());
  return passwordChangedPage(context.publicUrl() + "/auth");
}

// What an authorisation request asks for, as sent.
struct AuthorizeRequest {
  std::string clientId;
  std::string connection;
  std::string redirectUri;
  std::string responseType;
  std::string state;
};

AuthorizeRequest readAuthorize(const FormFields& fields) {
  AuthorizeRequest a;
  a.clientId = formValue(fields, "client_id").value_or("");
  a.connection = formValue(fields, "connection").value_or("");
  a.redirectUri = formValue(fields, "redirect_uri").value_or("");
  a.responseType = formValue(fields, "response_type").value_or("");
  a.state = formValue(fields, "state").value_or("");
  return a;
}

// The registered callback `redirectUri` stands for (its address without
// the query), or nullopt when it is not registered for this client.
std::optional<std::string> registeredCallback(const AppContext& context,
                                              const AuthorizeRequest& a) {
  if (a.clientId != context.clientId()) return std::nullopt;
  auto base = withoutQuery(a.redirectUri);
  if (!base) return std::nullopt;
  for (const auto& url : context.callbackUrls()) {
    // The whole address has to be equal, with no match by prefix: a registered address ending in
    // /cb does not admit one ending in /cb2.
    if (*base == url) return base;
  }
  return std::nullopt;
}

// 302 to the callback with `params` merged into its query, and the state.
Response redirectBack(const AuthorizeRequest& a,
                      std::vector<std::pair<std::string, std::string>> params) {
  if (!a.state.empty()) params.emplace_back("state", a.state);
  // The address is used as it was sent, so registeredCallback must have accepted it first; back()
  // below also needs it not to be empty. A query of the client's own is kept: "/cb?x=1" with the
  // code "abc" gives "/cb?x=1&code=abc".
  std::string location = a.redirectUri;
  char sep = location.find('?') == std::string::npos ? '?' : '&';
  // '\0' stands for no separator, because the address already ends in one: "/cb?" becomes
  // "/cb?code=abc". From the second parameter on, it is '&' again.
  if (location.back() == '?' || location.back() == '&') sep = '\0';
  for (const auto& [name, value] : params) {
    if (sep) location += sep;
    location += name + "=" + encodeQueryValue(value);
    sep = '&';
  }
  Response r;
  r.status = 302;
  r.headers.set("Location", location);
  r.headers.set("Cache-Control", "no-store");
  r.headers.set("Referrer-Policy", "no-referrer");
  return r;
}

// These names are also the part before the bar in the account keys that providerReturn looks up,
// so renaming one would cut people off from their accounts. A new name needs a label in the pages
// as well, where anything but "apple" reads Google.
bool isSocialConnection(std::string_view connection) {
  return connection == "google-oauth2" || connection == "apple";
}

// Checks an authorisation request. Before the callback is known good, any
// fault gets a page; after, faults go back to the callback as errors.
std::optional<Response> checkAuthorize(const AppContext& context, const AuthorizeRequest& a) {
  // Comes first because the two redirects below go to this very address. A nullopt from this
  // function tells the caller that the callback, the response type and the connection all hold.
  if (!registeredCallback(context, a)) return authorizeRefusedPage();
  if (a.responseType != "code") {
    return redirectBack(a, {{"error", "unsupported_response_type"},
                            {"error_description", "Only the code response type is supported"}});
  }
  if (!isSocialConnection(a.connection)) {
    return redirectBack(
        a, {{"error", "invalid_request"}, {"error_description", "Unknown connection"}});
  }
  return std::nullopt;
}

// The stand-in answers only when it is switched on and no real provider is
// configured for the connection.
bool standInServes(const AppContext& context, std::string_view connection) {
  return context.settings().socialStandIn && !context.oidc().provider(connection);
}

// The client's sign-in page, beside the callback it registered:
// "http://127.0.0.1:8080/auth" for "http://127.0.0.1:8080/auth/callback".
std::string signInPageOf(std::string_view callback) {
  // The search for the path starts behind "://", or its slashes would be taken for the path's. The
  // whole path is dropped, so a callback under /app/cb also leads to /auth. Without a path, slash
  // is npos and the full text is kept.
  size_t sep = callback.find("://");
  size_t slash = sep == std::string_view::npos ? sep : callback.find('/', sep + 3);
  return std::string(callback.substr(0, slash)) + "/auth";
}

// Where providers send people back to this server.
std::string providerCallback(const AppContext& context) {
  // Sent with the authorisation request and again when the code is redeemed. OAuth requires both
  // to be the same, so both places call this function.
  return context.publicUrl() + "/lo/oidc/callback";
}

// Sends the person to the provider's authorisation endpoint, with a fresh
// state, nonce and PKCE challenge whose secrets are kept until they return.
Response startSocialSignIn(const AppContext& context, const OidcProvider& provider,
                           const AuthorizeRequest& a) {
  // Asked first, so a provider that cannot be reached leaves no pending row behind.
  auto endpoints = context.oidc().endpoints(provider, context.nowMs());
  if (!endpoints.isOk()) {
    std::fprintf(stderr, "server: social sign-in: %s\n", endpoints.status().message().c_str());
    return providerUnreachablePage(a.connection, signInPageOf(a.redirectUri));
  }
  // Finds the pending row again when the person returns. It is separate from the client's own
  // state, which stays in the row and is handed back only to the client.
  std::string state = crypto::randomToken();
  // Filled by position, so the order must follow the declaration of SocialSignIn; swapped strings
  // would still compile. The nonce ties the ID token to this sign-in, and the verifier shows that
  // the code is redeemed by the side that asked for it.
  SocialSignIn pending{a.connection,
                       a.clientId,
                       a.redirectUri,
                       a.state,
                       crypto::randomToken(),
                       crypto::randomToken(),
                       context.nowSeconds() + kSocialSignInSeconds};
  auto lease = context.pool().acquire();
  if (!lease.isOk()) return internalError("database", lease.status());
  // Must succeed before the redirect, since providerReturn accepts only a state it finds in this
  // store.
  Status s = SocialSignInStore(*lease.value()).insert(state, pending, context.nowSeconds());
  if (!s.isOk()) return internalError("storing a social sign-in", s);

  // Apple gives the e-mail only to a form posted back.
  bool apple = a.connection == "apple";
  // Just the SHA-256 of the verifier travels with the browser, as S256 demands. The verifier
  // itself stays in the row until redeemCode needs it.
  std::vector<std::pair<std::string, std::string>> params = {
      {"response_type", "code"},
      {"client_id", provider.clientId},
      {"redirect_uri", providerCallback(context)},
      {"scope", apple ? "openid email name" : "openid email profile"},
      {"state", state},
      {"nonce", pending.nonce},
      {"code_challenge", base64UrlEncode(crypto::sha256(pending.codeVerifier))},
      {"code_challenge_method", "S256"},
  };
  if (apple) params.emplace_back("response_mode", "form_post");
  std::string location = endpoints->authorization;
  char sep = location.find('?') == std::string::npos ? '?' : '&';
  for (const auto& [name, value] : params) {
    location += sep + name + "=" + encodeQueryValue(value);
    sep = '&';
  }
  Response r;
  r.status = 302;
  r.headers.set("Location", location);
  r.headers.set("Cache-Control", "no-store");
  r.headers.set("Referrer-Policy", "no-referrer");
  return r;
}

Response authorize(const AppContext& context, Request& request) {
  AuthorizeRequest a = readAuthorize(parseFormEncoded(request.query()));
  if (auto refused = checkAuthorize(context, a)) return std::move(*refused);
  if (const OidcProvider* provider = context.oidc().provider(a.connection)) {
    // Each start keeps a row until it expires and may ask the provider:
    // counted like any other sign-in attempt of the client.
    if (int64_t wait = attemptWait(context, request, "")) return tooManySignInsPage(wait);
    return startSocialSignIn(context, *provider, a);
  }
  if (standInServes(context, a.connection)) {
    return standInPage(a.connection, a.clientId, a.redirectUri, a.state, "", "");
  }
  return socialNotConfiguredPage(a.connection, signInPageOf(a.redirectUri));
}

// The name a provider gives: the ID token's "name", else Apple's "user"
// form field ({"name":{"firstName","lastName"}}), sent on the first
// sign-in only.
std::string providerName(const json::Value& claims, const FormFields& fields) {
  std::string name = json::getString(claims, "name");
  // The "user" field passes through the browser and is not part of the ID token, so it is read
  // only when the claims give no name.
  if (name.empty()) {
    auto user = json::parse(formValue(fields, "user").value_or(""));
    const json::Value* parts = user.isOk() ? json::member(user.value(), "name") : nullptr;
    if (parts && parts->IsObject()) {
      name = json::getString(*parts, "firstName");
      std::string last = json::getString(*parts, "lastName");
      // "Ann" and "Lee" give "Ann Lee"; with a last name alone, no space is put in front.
      if (!last.empty()) name += (name.empty() ? "" : " ") + last;
    }
  }
  // Each byte of a multi-byte UTF-8 character is 0x80 or above, so replacing single bytes cannot
  // damage one. It happens before the trim so that control characters at either end count as
  // blanks there.
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return cutText(utf8::encode(utf8::trim(utf8::decode(name))), kMaxName);
}

// Whether the provider says the address is its owner's. Apple writes the
// flag as a string.
bool emailVerified(const json::Value& claims) {
  const json::Value* v = json::member(claims, "email_verified");
  if (!v) return true;  // providers that only hand out owned addresses omit it
  if (v->IsBool()) return v->GetBool();
  // Any other type or spelling counts as not verified, such as the number 1 or the text "True".
  return v->IsString() && std::string_view(v->GetString()) == "true";
}

// Where the provider sends the person back, by GET or (Apple) a posted form.
Response providerReturn(const AppContext& context, Request& request) {
  FormFields fields =
      parseFormEncoded(request.method == "POST" ? std::string_view(request.body) : request.query());
  std::string state = formValue(fields, "state").value_or("");
  if (state.empty()) return socialSignInLostPage();
  std::optional<SocialSignIn> pending;
  {
    // The lease ends with this block, so no pooled connection is held while redeemCode deals with
    // the provider. A second one is taken afterwards.
    auto lease = context.pool().acquire();
    if (!lease.isOk()) return internalError("database", lease.status());
    // Taken whatever follows: a provider's answer counts once.
    auto taken = SocialSignInStore(*lease.value()).take(state);
    if (!taken.isOk()) return internalError("taking a social sign-in", taken.status());
    pending = std::move(taken).value();
  }
  // The expiry second itself is too late: with expiresAt at 1000, a return at 999 passes and one
  // at 1000 does not.
  if (!pending || pending->expiresAt <= context.nowSeconds()) return socialSignInLostPage();
  // Rebuilt from the stored row and not from this request, so the returned fields cannot change
  // the client or the callback.
  AuthorizeRequest a{pending->clientId, pending->connection, pending->redirectUri, "code",
                     pending->clientState};
  // The registered addresses may have changed since the sign-in began, so the stored one is
  // matched again before deny or the final answer redirects to it.
  if (!registeredCallback(context, a)) return authorizeRefusedPage();
  // The descriptions are fixed texts. An error text from the provider is not passed on, and the
  // reason for a failed check goes to the log.
  auto deny = [&](const char* description) {
    return redirectBack(a, {{"error", "access_denied"}, {"error_description", description}});
  };
  const OidcProvider* provider = context.oidc().provider(a.connection);
  if (!provider) return deny("This sign-in is not available on this server");
  std::string code = formValue(fields, "code").value_or("");
  // Any "error" field counts as a cancelled sign-in, whatever it says, and so does an answer
  // without a code.
  if (formValue(fields, "error") || code.empty()) return deny("The sign-in was cancelled");

  // The callback, the verifier and the nonce are those of the start, so a code that belongs to
  // another sign-in does not fit.
  auto claims = context.oidc().redeemCode(*provider, code, providerCallback(context),
                                          pending->codeVerifier, pending->nonce, context.nowMs());
  if (!claims.isOk()) {
    std::fprintf(stderr, "server: social sign-in refused: %s\n", claims.status().message().c_str());
    return deny("The sign-in could not be verified");
  }
  std::string subject = json::getString(claims.value(), "sub");
  // Refused and not cut, because two subjects with the same first 255 bytes would then share one
  // account.
  if (subject.size() > kMaxSubject) return deny("The sign-in could not be verified");
  std::string email = json::getString(claims.value(), "email");

  auto lease = context.pool().acquire();
  if (!lease.isOk()) return internalError("database", lease.status());
  // Accounts are found by connection and subject, as in "apple|123", and not by address, which a
  // person can change at the provider.
  auto found = UserStore(*lease.value()).findBySub(a.connection + "|" + subject);
  if (!found.isOk()) return internalError("reading a user", found.status());
  std::optional<UserRecord> account = std::move(found).value();
  // An address is needed only to make an account, so a returning person gets in even when the
  // claims carry none.
  if (!account) {
    if (!isValidEmail(email) || !emailVerified(claims.value())) {
      return deny("The provider gave no confirmed e-mail address");
    }
    auto taken = UserStore(*lease.value()).findByEmail(email);
    if (!taken.isOk()) return internalError("reading a user", taken.status());
    // Accounts are not joined by address: holding it at a provider must not open an account that
    // was made in another way.
    if (taken.value()) {
      return deny(
          "This e-mail address belongs to another account. Sign in the way you created it.");
    }
    NewAccount fresh;
    fresh.email = email;
    fresh.name = providerName(claims.value(), fields);
    fresh.provider = a.connection;
    fresh.subject = subject;
    auto created = createAccount(context, *lease.value(), fresh);
    if (!created.isOk()) return internalError("creating an account", created.status());
    account = std::move(created).value();
  }
  std::string grantCode = crypto::randomToken();
  // withoutQuery can be dereferenced because registeredCallback has already succeeded on the same
  // address. The grant records the account, the client and the callback that the code was made
  // for.
  AuthorizationCode grant{account->id, a.clientId, *withoutQuery(a.redirectUri),
                          context.nowSeconds() + kAuthorizationCodeSeconds};
  Status s = AuthorizationCodeStore(*lease.value()).insert(grantCode, grant, context.nowSeconds());
  if (!s.isOk()) return internalError("storing a code", s);
  return redirectBack(a, {{"code", grantCode}});
}

Response authorizeSubmit(const AppContext& context, Request& request) {
  FormFields form = parseFormEncoded(request.body);
  AuthorizeRequest a = readAuthorize(form);
  // The form has no such field, and checkAuthorize would refuse an empty one. authorize has
  // already required "code" before it shows the page.
  a.responseType = "code";
  if (auto refused = checkAuthorize(context, a)) return std::move(*refused);
  // The form can be posted without the page having been shown, so the switch and the lack of a
  // real provider are tested here as well.
  if (!standInServes(context, a.connection)) {
    return redirectBack(a, {{"error", "access_denied"},
                            {"error_description", "This sign-in is not available on this server"}});
  }
  // Everything but "continue" counts as a cancellation, a missing action included.
  if (formValue(form, "action").value_or("") != "continue") {
    return redirectBack(
        a, {{"error", "access_denied"}, {"error_description", "The sign-in was cancelled"}});
  }
  std::string email = formValue(form, "email").value_or("");
  std::string name = formValue(form, "name").value_or("");
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  if (!isValidEmail(email)) {
    // The client, callback and state go into the new page, so the sign-in can go on once the
    // address is corrected.
    return standInPage(a.connection, a.clientId, a.redirectUri, a.state, email,
                       "Enter a valid e-mail address", 400);
  }
  name = cutText(utf8::encode(utf8::trim(utf8::decode(name))), kMaxName);

  auto lease = context.pool().acquire();
  if (!lease.isOk()) return internalError("database", lease.status());
  auto user = UserStore(*lease.value()).findByEmail(email);
  if (!user.isOk()) return internalError("reading a user", user.status());
  std::optional<UserRecord> account = std::move(user).value();
  // rfind from position 0 tests for a prefix: the connection "apple" matches "apple|123". The bar
  // belongs to the prefix, so a longer connection name that begins the same way does not match.
  if (account && account->sub.rfind(a.connection + "|", 0) != 0) {
    // Never let this page into an account made another way: it checks
    // nothing but the address typed into it.
    return redirectBack(a, {{"error", "access_denied"},
                            {"error_description",
                             "This e-mail address belongs to another account. Sign in the way "
                             "you created it."}});
  }
  if (!account) {
    // No subject is set, since no provider has named one; on this path an account is found by its
    // address instead.
    NewAccount fresh;
    fresh.email = email;
    fresh.name = name;
    fresh.provider = a.connection;
    auto created = createAccount(context, *lease.value(), fresh);
    if (!created.isOk()) return internalError("creating an account", created.status());
    account = std::move(created).value();
  }
  std::string code = crypto::randomToken();
  AuthorizationCode grant{account->id, a.clientId, *withoutQuery(a.redirectUri),
                          context.nowSeconds() + kAuthorizationCodeSeconds};
  // Stored before the redirect, since the client may present the code as soon as the browser
  // reaches its callback.
  Status s = AuthorizationCodeStore(*lease.value()).insert(code, grant, context.nowSeconds());
  if (!s.isOk()) return internalError("storing a code", s);
  return redirectBack(a, {{"code", code}});
}

}  // namespace

// The handlers hold context by reference, so it must outlive the router.
void addIdentityRoutes(Router& router, const AppContext& context) {
  // Given to each POST route here. The GET routes pass no options and read their input from the
  // query.
  RouteOptions small{.bodyLimit = kFormBodyLimit};
  router.add(
      "POST", "/dbconnections/signup", [&context](Request& r) { return signup(context, r); },
      small);
  router.add(
      "POST", "/dbconnections/change_password",
      [&context](Request& r) { return changePassword(context, r); }, small);
  router.add("GET", "/lo/reset", [&context](Request& r) { return resetForm(context, r); });
  router.add(
      "POST", "/lo/reset", [&context](Request& r) { return resetSubmit(context, r); }, small);
  router.add("GET", "/authorize", [&context](Request& r) { return authorize(context, r); });
  router.add(
      "POST", "/lo/authorize", [&context](Request& r) { return authorizeSubmit(context, r); },
      small);
  // Both methods lead to the same handler: Apple is asked to post its answer as a form, while the
  // other connection returns by GET.
  router.add("GET", "/lo/oidc/callback",
             [&context](Request& r) { return providerReturn(context, r); });
  router.add(
      "POST", "/lo/oidc/callback", [&context](Request& r) { return providerReturn(context, r); },
      small);
}

}  // namespace corvexa::server
