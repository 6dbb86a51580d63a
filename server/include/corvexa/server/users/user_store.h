// Users: the accounts of the identity provider and of the core API, one row
// per person in the table "users" (docs/formats/database-schema.md).
//
// An account is either a password account (subject "auth0|<id>", with a
// password hash) or a Google or Apple account (subject "google-oauth2|…" or
// "apple|…", without a password). The e-mail address is unique without
// regard to case.
//
// UserStore works on one borrowed connection and belongs to its thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvexa/model/records/user.h"
#include "corvexa/model/status.h"
#include "corvexa/server/db/connection.h"

namespace corvexa::server {

inline constexpr std::string_view kPasswordSubjectPrefix = "auth0|";

struct UserRecord {
  std::string id;  // a UUID; the ID token's "…/users/uuid" claim
  std::string email;
  std::string name;
  std::optional<std::string> picture;
  std::string sub;                          // the identity subject
  std::optional<std::string> passwordHash;  // null for Google and Apple accounts
  std::string dataJson = "{}";              // the record's `data` object, `sub` included
  std::string signupAppVersion;             // "" until the sign-up metadata arrives
  std::optional<std::string> signupMetadataJson;
  std::string createdAt;
  std::string updatedAt;

  bool isPasswordAccount() const { return sub.rfind(kPasswordSubjectPrefix, 0) == 0; }
};

// The IUser the core API answers with.
IUser toIUser(const UserRecord& user);

// The key under which an address is unique: the address in lower case.
std::string emailKey(std::string_view email);

// A plausible e-mail address: one "@" with text on both sides, a dot in the
// domain, at most 254 bytes, no spaces, control characters, quotes or angle
// brackets (the address also goes into mail headers).
bool isValidEmail(std::string_view email);

class UserStore {
 public:
  explicit UserStore(db::Connection& connection) : db_(connection) {}

  // The user, or nullopt when there is none. kIoError etc. from the database.
  Result<std::optional<UserRecord>> findById(std::string_view id);
  Result<std::optional<UserRecord>> findByEmail(std::string_view email);
  // The user whose subject ("sub") is `sub`, e.g. "google-oauth2|1234".
  Result<std::optional<UserRecord>> findBySub(std::string_view sub);

  // Adds `user`. kInvalidArgument when its address or subject is taken.
  Status insert(const UserRecord& user);

  // Sets name and picture (nullopt leaves a field as it is; a picture of
  // nullopt inside the optional clears it).
  Status updateProfile(std::string_view id, const std::optional<std::string>& name,
                       const std::optional<std::optional<std::string>>& picture,
                       const std::string& now);
  Status updatePassword(std::string_view id, const std::string& passwordHash,
                        const std::string& now);
  // Records the sign-up metadata and the client version unless a first call
  // already did; true when it was recorded now.
  Result<bool> recordSignupMetadata(std::string_view id, const std::string& metadataJson,
                                    const std::string& appVersion, const std::string& now);

 private:
  Result<std::optional<UserRecord>> findOne(std::string_view sql, std::string_view value);
  db::Connection& db_;
};

}  // namespace corvexa::server
