/*
 * Lets signed-in users read and edit their profile, change their password and record where their
 * sign-up came from. The handlers work on the user that protect has already loaded into the
 * caller, and check the input before they write. Profile pictures are tied to the upload records:
 * only an image the same user uploaded can be set. A password change also ends the user's other
 * sessions and open reset tickets in the same transaction.
 */
#include "corvexa/server/users/user_routes.h"

#include "corvexa/model/text/utf8.h"
#include "corvexa/server/app/handler_support.h"
#include "corvexa/server/auth/grant_store.h"
#include "corvexa/server/auth/password_hash.h"
#include "corvexa/server/http/envelope.h"
#include "corvexa/server/upload/upload_store.h"

namespace corvexa::server {
namespace {

constexpr uint64_t kUserBodyLimit = 64 * 1024;
constexpr size_t kMaxName = 255;           // code points
constexpr size_t kMaxMetadataField = 512;  // bytes
// Compared with utf8::length, whereas the upper limit below counts bytes and so bounds the input
// to hashing.
constexpr size_t kMinPassword = 8;
constexpr size_t kMaxPasswordBytes = 1024;

Response userAnswer(const UserRecord& user) {
  json::Writer w;
  writeUser(w, toIUser(user));
  return envelope(200, {}, false, w.str());
}

Response getUser(Request&, Caller& caller, db::Connection&) { return userAnswer(caller.user); }

// The upload key of a picture address of this server ("<origin>/files/<key>"),
// or nullopt for any other address.
std::optional<std::string> uploadKeyOf(const AppContext& context, std::string_view address) {
  std::string prefix = context.publicUrl() + "/files/";
  if (address.substr(0, prefix.size()) != prefix) return std::nullopt;
  std::string_view key = address.substr(prefix.size());
  // A key followed by a file name, query or fragment is refused. The key's own shape is not
  // checked here; the lookup in UploadStore decides whether it exists.
  if (key.empty() || key.find_first_of("/?#") != std::string_view::npos) return std::nullopt;
  return std::string(key);
}

// A field that is not sent stays as it is. Both fields are checked before anything is written, so
// a bad picture also keeps a good name from being saved.
Response patchUser(const AppContext& context, Request& request, Caller& caller,
                   db::Connection& db) {
  if (!request.json.IsObject()) return envelopeError(400, "A JSON object is expected");
  std::optional<std::string> name;
  // The outer optional tells whether the field was sent, the inner one whether it holds an address
  // or clears the picture.
  std::optional<std::optional<std::string>> picture;
  if (const json::Value* v = json::member(request.json, "name")) {
    if (!v->IsString()) return envelopeError(400, "Name must be a text");
    // Decoded first so that the limit counts code points and not bytes, and trimmed so that a name
    // of spaces alone counts as empty.
    std::u32string trimmed(
        utf8::trim(utf8::decode(std::string_view(v->GetString(), v->GetStringLength()))));
    if (trimmed.empty()) return envelopeError(400, "Name is required");
    if (trimmed.size() > kMaxName) return envelopeError(400, "Name is too long");
    for (char32_t c : trimmed) {
      if (c < 0x20 || c == 0x7f) return envelopeError(400, "Name holds control characters");
    }
    name = utf8::encode(trimmed);
  }
  if (const json::Value* v = json::member(request.json, "picture")) {
    if (v->IsNull()) {
      // emplace sets the outer optional with an empty inner one. Assigning nullopt would empty the
      // outer one, and the request to clear the picture would be lost.
      picture.emplace(std::nullopt);
    } else if (v->IsString()) {
      std::string address(v->GetString(), v->GetStringLength());
      auto key = uploadKeyOf(context, address);
      if (!key) return envelopeError(400, "The picture must be an upload of this server");
      auto upload = UploadStore(db).find(*key);
      if (!upload.isOk()) return internalError("reading an upload", upload.status());
      // An unknown upload, someone else's and one that is no image get the same answer, which does
      // not reveal whether another user's key exists.
      if (!upload.value() || upload.value()->userId != caller.user.id ||
          upload.value()->contentType.rfind("image/", 0) != 0) {
        return envelopeError(400, "The picture must be a picture you uploaded");
      }
      picture.emplace(std::move(address));
    } else {
      return envelopeError(400, "Picture must be a text or null");
    }
  }
  if ((name || picture) && !caller.user.isPasswordAccount()) {
    return envelopeError(400, "This account is managed by its provider");
  }
  if (name || picture) {
    Status s = UserStore(db).updateProfile(caller.user.id, name, picture, isoTime(context.nowMs()));
    if (!s.isOk()) return internalError("updating a user", s);
  }
  // Read again so that the answer shows what is stored now, not the caller's earlier copy. If the
  // row has gone in the meantime, the answer is 401.
  auto user = UserStore(db).findById(caller.user.id);
  if (!user.isOk()) return internalError("reading a user", user.status());
  if (!user.value()) return envelopeError(401, "Unauthorized");
  return userAnswer(*user.value());
}

Response changePassword(const AppContext& context, Request& request, Caller& caller,
                        db::Connection& db) {
  // Missing fields become empty texts: a missing new password then fails the length check or the
  // comparison, and a missing current one goes to verify as empty.
  std::string current = stringField(request.json, "password").value_or("");
  std::string next = stringField(request.json, "newPassword").value_or("");
  std::string confirm = stringField(request.json, "confirmNewPassword").value_or("");
  if (!caller.user.passwordHash) {
    return envelopeError(400, "This account is managed by its provider");
  }
  if (next != confirm) return envelopeError(400, "Password does not match");
  if (utf8::length(next) < kMinPassword || next.size() > kMaxPasswordBytes) {
    return envelopeError(400, "Password is too weak: use at least 8 characters");
  }
  // Placed after the cheap input checks and before verify, so that a caller who has to wait causes
  // no hashing work.
  if (int64_t wait = attemptWait(context, request, caller.user.email)) {
    return tooManyAttempts(wait);
  }
  auto matches = context.hasher().verify(*caller.user.passwordHash, current);
  // A failed result means the check could not be made and asks the client to retry; a wrong
  // password is a successful result holding false.
  if (!matches.isOk()) return tooManyAttempts(PasswordHasher::kRetryAfterSeconds);
  if (!matches.value()) return envelopeError(400, "Wrong password");
  auto hash = context.hasher().hash(next);
  if (PasswordHasher::isBusy(hash.status())) {
    return tooManyAttempts(PasswordHasher::kRetryAfterSeconds);
  }
  if (!hash.isOk()) return internalError("hashing a password", hash.status());
  std::string now = isoTime(context.nowMs());
  // Begun only after the slow hashing is done, so that the write transaction stays short.
  auto tx = db::Transaction::begin(db, db::TransactionMode::kWrite);
  if (!tx.isOk()) return internalError("database", tx.status());
  Status s = UserStore(db).updatePassword(caller.user.id, hash.value(), now);
  // The session that changed the password stays; every other one ends at its
  // next refresh.
  if (s.isOk()) s = RefreshTokenStore(db).revokeAllOf(caller.user.id, caller.sessionId, now);
  // Uses up open reset tickets, so that one issued earlier can't replace the new password.
  if (s.isOk()) s = ResetTicketStore(db).useAllOf(caller.user.id, now);
  if (s.isOk()) s = tx.value().commit();
  if (!s.isOk()) return internalError("changing a password", s);
  // Runs only once the commit has succeeded; a failed change returns above and leaves the sessions
  // object untouched.
  context.sessions().forgetUser(caller.user.id);
  return userAnswer(caller.user);
}

Response signupMetadata(const AppContext& context, Request& request, Caller& caller,
                        db::Connection& db) {
  if (!request.json.IsObject()) return envelopeError(400, "A JSON object is expected");
  json::Writer w;
  w.StartObject();
  std::string appVersion;
  // Only these fields are taken, in this order, and others are ignored. One bad value refuses the
  // whole request, because nothing is written until the loop is done.
  for (const char* field : {"signupSource", "signupAppVersion", "signupPlatform", "referralSource",
                            "utmCampaign", "utmSource", "utmMedium"}) {
    const json::Value* v = json::member(request.json, field);
    if (!v || v->IsNull()) continue;
    if (!v->IsString()) return envelopeError(400, std::string(field) + " must be a text");
    std::string value(v->GetString(), v->GetStringLength());
    if (value.size() > kMaxMetadataField)
      return envelopeError(400, std::string(field) + " is too long");
    // Kept apart as well because the store takes the version as its own argument; it stays empty
    // when the field is not sent.
    if (std::string_view(field) == "signupAppVersion") appVersion = value;
    w.Key(field);
    w.String(value);
  }
  w.EndObject();
  auto recorded = UserStore(db).recordSignupMetadata(caller.user.id, w.str(), appVersion,
                                                     isoTime(context.nowMs()));
  if (!recorded.isOk()) return internalError("recording sign-up metadata", recorded.status());
  json::Writer answer;
  answer.StartObject();
  answer.Key("status");
  answer.Int(200);
  answer.Key("message");
  // A repeated call is no error: it also gets 200, with only the message telling that metadata was
  // there before.
  answer.String(recorded.value() ? "Signup metadata recorded" : "Signup metadata already recorded");
  answer.EndObject();
  return envelope(200, {}, false, answer.str());
}

}  // namespace

// The routes that pass true to protect are the ones whose handlers read request.json. Their
// lambdas hold context by reference, so it must outlive the router.
void addUserRoutes(Router& router, const AppContext& context) {
  RouteOptions limit{.bodyLimit = kUserBodyLimit};
  router.add("GET", "/core/user", protect(context, getUser));
  router.add("PATCH", "/core/user",
             protect(
                 context,
                 [&context](Request& r, Caller& c, db::Connection& db) {
                   return patchUser(context, r, c, db);
                 },
                 true),
             limit);
  router.add("POST", "/core/user/change-password",
             protect(
                 context,
                 [&context](Request& r, Caller& c, db::Connection& db) {
                   return changePassword(context, r, c, db);
                 },
                 true),
             limit);
  router.add("POST", "/core/user/signup-metadata",
             protect(
                 context,
                 [&context](Request& r, Caller& c, db::Connection& db) {
                   return signupMetadata(context, r, c, db);
                 },
                 true),
             limit);
}

}  // namespace corvexa::server
