/*
 * Issues the ID, access and refresh tokens of a session and checks them when they come back.
 * startSession stores a refresh session and puts its id into all three tokens, as sid or jti,
 * which ties them to one database row. Checking first goes through checkCommon for signature,
 * type, expiry, issuer and audience, and then asks whether that session is still live. The refresh
 * path looks in RefreshTokenStore directly, while ID and access tokens go through the session
 * registry.
 */
#include "corvexa/server/auth/token_service.h"

#include "corvexa/server/auth/crypto.h"
#include "corvexa/server/auth/grant_store.h"

namespace corvexa::server {
namespace {

// ID and refresh tokens share the client id as audience, so only this type value keeps one from
// being accepted in place of the other.
constexpr const char* kIdTyp = "JWT";
constexpr const char* kAccessTyp = "at+jwt";
constexpr const char* kRefreshTyp = "rt+jwt";

// Writes into an object the caller has already opened and must close. Times are in seconds: issued
// at 1000 with a lifetime of 3600 gives exp 4600.
void commonClaims(json::Writer& w, const AppContext& context, std::string_view audience,
                  std::string_view sub, int64_t now, int64_t lifetime) {
  w.Key("iss");
  w.String(context.issuer());
  w.Key("aud");
  w.String(audience);
  w.Key("sub");
  w.String(sub);
  w.Key("iat");
  w.Int64(now);
  w.Key("exp");
  w.Int64(now + lifetime);
}

}  // namespace

std::string TokenService::idToken(const UserRecord& user, const std::string& sessionId,
                                  int64_t now) const {
  json::Writer w;
  w.StartObject();
  commonClaims(w, context_, context_.clientId(), user.sub, now,
               context_.settings().idTokenLifetimeSeconds);
  w.Key("email");
  w.String(user.email);
  w.Key("name");
  w.String(user.name);
  if (user.picture) {
    w.Key("picture");
    w.String(*user.picture);
  }
  w.Key("sid");
  w.String(sessionId);
  // The uuid claim carries user.id, which liveSubject reads back to find the user; sub holds the
  // separate user.sub value here.
  w.Key(context_.uuidClaim());
  w.String(user.id);
  w.EndObject();
  return context_.signer().sign(kIdTyp, w.str());
}

// Differs from the ID token in its audience and type, and carries scope and azp instead of the
// profile fields.
std::string TokenService::accessToken(const UserRecord& user, const std::string& sessionId,
                                      int64_t now) const {
  json::Writer w;
  w.StartObject();
  commonClaims(w, context_, context_.audience(), user.sub, now,
               context_.settings().idTokenLifetimeSeconds);
  w.Key("azp");
  w.String(context_.clientId());
  w.Key("scope");
  w.String(kSignInScope);
  w.Key("sid");
  w.String(sessionId);
  w.Key(context_.uuidClaim());
  w.String(user.id);
  w.EndObject();
  return context_.signer().sign(kAccessTyp, w.str());
}

Result<IAuthResponse> TokenService::startSession(db::Connection& connection, const UserRecord& user,
                                                 const std::string& application) const {
  int64_t now = context_.nowSeconds();
  RefreshSession session;
  // This id becomes the row's key, the jti of the refresh token and the sid of the other two, and
  // later checks compare all of them.
  session.id = crypto::newUuid();
  session.userId = user.id;
  session.application = application;
  session.expiresAt = now + context_.settings().refreshTokenLifetimeSeconds;

  json::Writer w;
  w.StartObject();
  // Unlike in the other two tokens, sub is user.id here.
  commonClaims(w, context_, context_.clientId(), user.id, now,
               context_.settings().refreshTokenLifetimeSeconds);
  w.Key("jti");
  w.String(session.id);
  w.EndObject();
  std::string refreshToken = context_.signer().sign(kRefreshTyp, w.str());

  // The row must be stored before tokens are handed out: a token whose session has no row would be
  // refused at its first check.
  Status s = RefreshTokenStore(connection).insert(session, refreshToken, isoTime(context_.nowMs()));
  if (!s.isOk()) return s;
  IAuthResponse tokens;
  tokens.id_token = idToken(user, session.id, now);
  tokens.access_token = accessToken(user, session.id, now);
  tokens.refresh_token = std::move(refreshToken);
  return tokens;
}

// Issues new ID and access tokens for an existing session. No new refresh token is made and the
// row's expiry is not extended, so a session that ends at 5000 ends then however often it is
// refreshed.
Result<IAuthResponse> TokenService::refresh(db::Connection& connection,
                                            std::string_view refreshToken) const {
  auto claims = checkCommon(refreshToken, kRefreshTyp, context_.clientId());
  if (!claims.isOk()) return claims.status();
  int64_t now = context_.nowSeconds();
  auto session = RefreshTokenStore(connection).findLive(refreshToken, now);
  if (!session.isOk()) return session.status();
  // A valid signature is not enough: the token's hash must belong to a live row, and that row's id
  // must equal the signed jti.
  if (!session.value() || session.value()->id != json::getString(claims.value(), "jti")) {
    return Status::invalidArgument("refresh token unknown, revoked or expired");
  }
  // The user is read again so that the new tokens carry the current name, email and picture.
  auto user = UserStore(connection).findById(session.value()->userId);
  if (!user.isOk()) return user.status();
  if (!user.value()) return Status::invalidArgument("the user of the refresh token is gone");
  IAuthResponse tokens;
  tokens.id_token = idToken(*user.value(), session.value()->id, now);
  tokens.access_token = accessToken(*user.value(), session.value()->id, now);
  return tokens;
}

// The signature is verified first, so the claims below are read only from a payload that this
// server's signer accepts.
Result<json::Document> TokenService::checkCommon(std::string_view token, std::string_view typ,
                                                 std::string_view audience) const {
  auto payload = context_.signer().verify(token, typ);
  if (!payload.isOk()) return payload.status();
  const json::Value& claims = payload.value();
  const json::Value* exp = json::member(claims, "exp");
  // The type is tested before GetDouble, which needs a number. A token whose exp equals the
  // current second is already expired.
  if (!exp || !exp->IsNumber() || exp->GetDouble() <= static_cast<double>(context_.nowSeconds())) {
    return Status::invalidArgument("token expired");
  }
  if (json::getString(claims, "iss") != context_.issuer()) {
    return Status::invalidArgument("token of another issuer");
  }
  if (json::getString(claims, "aud") != audience) {
    return Status::invalidArgument("token for another audience");
  }
  return std::move(payload).value();
}

Result<TokenSubject> TokenService::checkIdToken(std::string_view token) const {
  auto claims = checkCommon(token, kIdTyp, context_.clientId());
  if (!claims.isOk()) return claims.status();
  return liveSubject(claims.value());
}

Result<TokenSubject> TokenService::checkAccessToken(std::string_view token) const {
  auto claims = checkCommon(token, kAccessTyp, context_.audience());
  if (!claims.isOk()) return claims.status();
  return liveSubject(claims.value());
}

// Expects claims that have passed checkCommon, and adds the one check that a signature cannot
// give.
Result<TokenSubject> TokenService::liveSubject(const json::Value& claims) const {
  TokenSubject subject{json::getString(claims, context_.uuidClaim()),
                       json::getString(claims, "sid")};
  if (subject.userId.empty()) return Status::invalidArgument("token names no user");
  // A well-signed token is still refused once its session has ended, so
  // ending sessions takes effect at once rather than when tokens expire.
  auto live = context_.sessions().isLive(subject.sessionId, subject.userId, context_.nowMs());
  // A failed lookup becomes kUnavailable, so callers can tell it from a token that is really
  // refused with kInvalidArgument.
  if (!live.isOk()) return Status::unavailable(live.status().message());
  if (!live.value()) return Status::invalidArgument("the token's session has ended");
  return subject;
}

}  // namespace corvexa::server
