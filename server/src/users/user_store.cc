/*
 * Reads and writes rows of the users table through prepared statements, and turns a stored row
 * into an IUser. The three lookups share one path: each builds a SELECT over the same column list,
 * and findOne binds the single value, steps once and decodes the row by position. The writes bind
 * numbered parameters and return early when the statement can't be prepared. An address is stored
 * as given, beside a lower-cased key that lookups by address compare against.
 */
#include "corvexa/server/users/user_store.h"

#include "corvexa/server/db/connection_pool.h"

namespace corvexa::server {
namespace {

// The order is a contract with readUser, which picks columns by position: a column added or moved
// here needs the same change there.
constexpr const char* kColumns =
    "id, email, name, picture, sub, password_hash, data, signup_app_version, signup_metadata, "
    "created_at, updated_at";

std::optional<std::string> nullableText(db::Statement& s, int column) {
  if (s.isNull(column)) return std::nullopt;
  return s.getText(column);
}

// Result columns count from 0, while bind indexes count from 1. Picture, password hash and signup
// metadata may be NULL and then become nullopt.
UserRecord readUser(db::Statement& s) {
  UserRecord u;
  u.id = s.getText(0);
  u.email = s.getText(1);
  u.name = s.getText(2);
  u.picture = nullableText(s, 3);
  u.sub = s.getText(4);
  u.passwordHash = nullableText(s, 5);
  u.dataJson = s.getText(6);
  u.signupAppVersion = s.getText(7);
  u.signupMetadataJson = nullableText(s, 8);
  u.createdAt = s.getText(9);
  u.updatedAt = s.getText(10);
  return u;
}

void bindNullable(db::Statement& s, int index, const std::optional<std::string>& value) {
  if (value) {
    s.bindText(index, *value);
  } else {
    s.bindNull(index);
  }
}

}  // namespace

// The password hash, signup metadata and timestamps are not copied over.
IUser toIUser(const UserRecord& user) {
  IUser out;
  out.id = user.id;
  out.name = user.name;
  out.email = user.email;
  out.picture = user.picture;
  out.signupAppVersion = user.signupAppVersion;
  // Text that doesn't parse, or parses to something other than an object, such as [1], is replaced
  // by an empty object, because AddMember below needs one.
  auto data = json::parse(user.dataJson);
  if (data.isOk() && data->IsObject()) {
    out.data = std::move(data).value();
  } else {
    out.data.SetObject();
  }
  // A "sub" already in the stored data wins over the column. The string is made with the allocator
  // of out.data so that it lives as long as the document holding it.
  if (!json::member(out.data, "sub")) {
    out.data.AddMember("sub", json::makeString(user.sub, out.data.GetAllocator()),
                       out.data.GetAllocator());
  }
  return out;
}

std::string emailKey(std::string_view email) {
  std::string key(email);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

bool isValidEmail(std::string_view email) {
  if (email.empty() || email.size() > 254) return false;
  // The index of the "@" equals the length of the part before it, so this allows 1 to 64 bytes
  // there and exactly one "@".
  size_t at = email.find('@');
  if (at == std::string_view::npos || at == 0 || at > 64 ||
      email.find('@', at + 1) != std::string_view::npos) {
    return false;
  }
  std::string_view domain = email.substr(at + 1);
  // The domain needs a dot that is neither its first nor its last character: "a@b", "a@.com" and
  // "a@b." all fail.
  size_t dot = domain.find('.');
  if (domain.empty() || dot == std::string_view::npos || dot == 0 || domain.back() == '.') {
    return false;
  }
  for (char c : email) {
    // Without the cast, bytes from 0x80 up could be negative and count as control characters,
    // which would refuse UTF-8 addresses.
    auto u = static_cast<unsigned char>(c);
    if (u <= ' ' || u == 0x7f || c == '"' || c == '<' || c == '>' || c == ',' || c == ';' ||
        c == '\\' || c == '(' || c == ')' || c == '[' || c == ']') {
      return false;
    }
  }
  return true;
}

// Keeps three outcomes apart: an error status, success with nullopt when no row matches, and
// success with the record.
Result<std::optional<UserRecord>> UserStore::findOne(std::string_view sql, std::string_view value) {
  auto statement = db::prepare(db_, sql);
  if (!statement.isOk()) return statement.status();
  auto& s = *statement.value();
  s.bindText(1, value);
  auto row = s.step();
  if (!row.isOk()) return row.status();
  if (!row.value()) return std::optional<UserRecord>();
  return std::optional<UserRecord>(readUser(s));
}

Result<std::optional<UserRecord>> UserStore::findById(std::string_view id) {
  return findOne(std::string("SELECT ") + kColumns + " FROM users WHERE id = ?1", id);
}

Result<std::optional<UserRecord>> UserStore::findByEmail(std::string_view email) {
  return findOne(std::string("SELECT ") + kColumns + " FROM users WHERE email_key = ?1",
                 emailKey(email));
}

Result<std::optional<UserRecord>> UserStore::findBySub(std::string_view sub) {
  return findOne(std::string("SELECT ") + kColumns + " FROM users WHERE sub = ?1", sub);
}

Status UserStore::insert(const UserRecord& u) {
  auto statement = db::prepare(
      db_,
      "INSERT INTO users (id, email, email_key, name, picture, sub, password_hash, data, "
      "signup_app_version, signup_metadata, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
  if (!statement.isOk()) return statement.status();
  auto& s = *statement.value();
  s.bindText(1, u.id).bindText(2, u.email).bindText(3, emailKey(u.email)).bindText(4, u.name);
  bindNullable(s, 5, u.picture);
  s.bindText(6, u.sub);
  bindNullable(s, 7, u.passwordHash);
  s.bindText(8, u.dataJson).bindText(9, u.signupAppVersion);
  bindNullable(s, 10, u.signupMetadataJson);
  s.bindText(11, u.createdAt).bindText(12, u.updatedAt);
  return db::run(s);
}

// The outer optional of the picture says whether to change it, the inner one what to store: outer
// empty keeps the old picture, inner empty sets NULL. updated_at changes in either case.
Status UserStore::updateProfile(std::string_view id, const std::optional<std::string>& name,
                                const std::optional<std::optional<std::string>>& picture,
                                const std::string& now) {
  // ?2/?3: the new name and whether to set it; ?4/?5 likewise for the picture.
  auto statement = db::prepare(
      db_,
      "UPDATE users SET name = CASE WHEN ?3 = 1 THEN ?2 ELSE name END, "
      "picture = CASE WHEN ?5 = 1 THEN ?4 ELSE picture END, updated_at = ?6 WHERE id = ?1");
  if (!statement.isOk()) return statement.status();
  auto& s = *statement.value();
  s.bindText(1, id);
  // The fallback text is never stored, since ?3 = 0 keeps the old name.
  s.bindText(2, name.value_or("")).bindInt(3, name ? 1 : 0);
  bindNullable(s, 4, picture ? *picture : std::nullopt);
  s.bindInt(5, picture ? 1 : 0).bindText(6, now);
  return db::run(s);
}

Status UserStore::updatePassword(std::string_view id, const std::string& passwordHash,
                                 const std::string& now) {
  auto statement =
      db::prepare(db_, "UPDATE users SET password_hash = ?2, updated_at = ?3 WHERE id = ?1");
  if (!statement.isOk()) return statement.status();
  auto& s = *statement.value();
  s.bindText(1, id).bindText(2, passwordHash).bindText(3, now);
  return db::run(s);
}

// The first write wins, because the IS NULL test is part of the UPDATE itself; a separate SELECT
// would leave a gap between test and write. An unknown id and a row that already has metadata both
// match nothing, so the result doesn't tell them apart.
Result<bool> UserStore::recordSignupMetadata(std::string_view id, const std::string& metadataJson,
                                             const std::string& appVersion,
                                             const std::string& now) {
  auto statement =
      db::prepare(db_,
                  "UPDATE users SET signup_metadata = ?2, signup_app_version = ?3, updated_at = ?4 "
                  "WHERE id = ?1 AND signup_metadata IS NULL");
  if (!statement.isOk()) return statement.status();
  auto& s = *statement.value();
  s.bindText(1, id).bindText(2, metadataJson).bindText(3, appVersion).bindText(4, now);
  return db::runChanged(s);
}

}  // namespace corvexa::server
