/*
 * Stores refresh sessions, authorization codes, pending social sign-ins and password reset
 * tickets, each found again by a secret that the caller presents. Only the SHA-256 of that secret
 * reaches the database, so lookups hash the presented value and compare hashes. Codes and social
 * sign-ins are used up by deleting their row in take, while refresh sessions and tickets stay and
 * are marked with the time they ended. Expiry times are integer values compared with the caller's
 * clock, whereas creation, revocation and use times are bound as text.
 */
#include "corvexa/server/auth/grant_store.h"

#include "corvexa/server/auth/crypto.h"
#include "corvexa/server/db/connection_pool.h"

namespace corvexa::server {

// Adds a live row, because revoked_at is not set here. The caller keeps the token itself, which
// cannot be read back from the table.
Status RefreshTokenStore::insert(const RefreshSession& session, std::string_view token,
                                 const std::string& now) {
  auto statement = db::prepare(
      db_,
      "INSERT INTO refresh_tokens (id, user_id, token_hash, application, created_at, expires_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  if (!statement.isOk()) return statement.status();
  auto& s = *statement.value();
  s.bindText(1, session.id).bindText(2, session.userId).bindText(3, crypto::sha256Hex(token));
  s.bindText(4, session.application).bindText(5, now).bindInt(6, session.expiresAt);
  return db::run(s);
}

// An empty optional means that no live row matches, without telling whether the token was unknown,
// revoked or expired; an error status means the query itself failed. The comparison is strict, so
// a session with expires_at 1000 is found at 999 but no longer at 1000.
Result<std::optional<RefreshSession>> RefreshTokenStore::findLive(std::string_view token,
                                                                  int64_t now) {
  auto statement = db::prepare(db_,
                               "SELECT id, user_id, application, expires_at FROM refresh_tokens "
                               "WHERE token_hash = ?1 AND revoked_at IS NULL AND expires_at > ?2");
  if (!statement.isOk()) return statement.status();
  auto& s = *statement.value();
  s.bindText(1, crypto::sha256Hex(token)).bindInt(2, now);
  auto row = s.step();
  if (!row.isOk()) return row.status();
  if (!row.value()) return std::optional<RefreshSession>();
  return std::optional<RefreshSession>(
      RefreshSession{s.getText(0), s.getText(1), s.getText(2), s.getInt(3)});
}

// Looks a session up by its id instead of its token, for callers that hold only the id from a
// token's claims. The user id must match too, so a session id paired with another user is not
// live.
Result<bool> RefreshTokenStore::isLive(std::string_view id, std::string_view userId, int64_t now) {
  auto statement = db::prepare(db_,
                               "SELECT 1 FROM refresh_tokens WHERE id = ?1 AND user_id = ?2 "
                               "AND revoked_at IS NULL AND expires_at > ?3");
  if (!statement.isOk()) return statement.status();
  auto& s = *statement.value();
  s.bindText(1, id).bindText(2, userId).bindInt(3, now);
  auto row = s.step();
  if (!row.isOk()) return row.status();
  return row.value();
}

// Ends the user's sessions except the one named by keepId. Rows that are already revoked are left
// alone, so they keep the time at which they first ended.
Status RefreshTokenStore::revokeAllOf(std::string_view userId, std::string_view keepId,
                                      const std::string& now) {
  auto statement = db::prepare(db_,
                               "UPDATE refresh_tokens SET revoked_at = ?3 "
                               "WHERE user_id = ?1 AND id <> ?2 AND revoked_at IS NULL");
  if (!statement.isOk()) return statement.status();
  auto& s = *statement.value();
  s.bindText(1, userId).bindText(2, keepId).bindText(3, now);
  return db::run(s);
}

Status AuthorizationCodeStore::insert(std::string_view code, const AuthorizationCode& grant,
                                      int64_t now) {
  // Each insert first clears out expired codes, which keeps codes that were never redeemed from
  // piling up. A failed sweep stops the insert as well.
  auto sweep = db::prepare(db_, "DELETE FROM authorization_codes WHERE expires_at < ?1");
  if (!sweep.isOk()) return sweep.status();
  sweep.value()->bindInt(1, now);
  Status swept = db::run(*sweep.value());
  if (!swept.isOk()) return swept;
  auto statement = db::prepare(
      db_,
      "INSERT INTO authorization_codes (code_hash, user_id, client_id, redirect_uri, expires_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5)");
  if (!statement.isOk()) return statement.status();
  auto& s = *statement.value();
  s.bindText(1, crypto::sha256Hex(code)).bindText(2, grant.userId).bindText(3, grant.clientId);
  s.bindText(4, grant.redirectUri).bindInt(5, grant.expiresAt);
  return db::run(s);
}

// Finding and deleting happen in one statement, so of two requests with the same code only one
// gets the grant. Expired codes are returned like others, which leaves the caller to check
// expiresAt, and an unknown code gives an empty optional.
Result<std::optional<AuthorizationCode>> AuthorizationCodeStore::take(std::string_view code) {
  auto statement = db::prepare(db_,
                               "DELETE FROM authorization_codes WHERE code_hash = ?1 "
                               "RETURNING user_id, client_id, redirect_uri, expires_at");
  if (!statement.isOk()) return statement.status();
  auto& s = *statement.value();
  s.bindText(1, crypto::sha256Hex(code));
  auto row = s.step();
  if (!row.isOk()) return row.status();
  if (!row.value()) return std::optional<AuthorizationCode>();
  // The columns are read before db::run below moves the statement past this row.
  AuthorizationCode grant{s.getText(0), s.getText(1), s.getText(2), s.getInt(3)};
  Status rest = db::run(s);  // finish the statement so the row is really gone
  // If the statement cannot be finished the grant is withheld, since the code might then still be
  // in the table.
  if (!rest.isOk()) return rest;
  return std::optional<AuthorizationCode>(std::move(grant));
}

Status SocialSignInStore::insert(std::string_view state, const SocialSignIn& request, int64_t now) {
  // Abandoned sign-ins are cleared here in the same way as old authorization codes.
  auto sweep = db::prepare(db_, "DELETE FROM social_sign_ins WHERE expires_at < ?1");
  if (!sweep.isOk()) return sweep.status();
  sweep.value()->bindInt(1, now);
  Status swept = db::run(*sweep.value());
  if (!swept.isOk()) return swept;
  auto statement = db::prepare(
      db_,
      "INSERT INTO social_sign_ins (state_hash, connection, client_id, redirect_uri, "
      "client_state, nonce, code_verifier, expires_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  if (!statement.isOk()) return statement.status();
  auto& s = *statement.value();
  s.bindText(1, crypto::sha256Hex(state)).bindText(2, request.connection);
  s.bindText(3, request.clientId).bindText(4, request.redirectUri);
  s.bindText(5, request.clientState).bindText(6, request.nonce);
  s.bindText(7, request.codeVerifier).bindInt(8, request.expiresAt);
  return db::run(s);
}

// Works like AuthorizationCodeStore::take: one use per state, and the caller must check expiresAt
// itself.
Result<std::optional<SocialSignIn>> SocialSignInStore::take(std::string_view state) {
  auto statement = db::prepare(db_,
                               "DELETE FROM social_sign_ins WHERE state_hash = ?1 RETURNING "
                               "connection, client_id, redirect_uri, client_state, nonce, "
                               "code_verifier, expires_at");
  if (!statement.isOk()) return statement.status();
  auto& s = *statement.value();
  s.bindText(1, crypto::sha256Hex(state));
  auto row = s.step();
  if (!row.isOk()) return row.status();
  if (!row.value()) return std::optional<SocialSignIn>();
  // Seven values are matched by position, six of them text, so swapping two columns in the
  // RETURNING list would compile and silently mix up fields such as nonce and code_verifier.
  SocialSignIn request{s.getText(0), s.getText(1), s.getText(2), s.getText(3),
                       s.getText(4), s.getText(5), s.getInt(6)};
  Status rest = db::run(s);  // finish the statement so the row is really gone
  if (!rest.isOk()) return rest;
  return std::optional<SocialSignIn>(std::move(request));
}

// A user may hold several open tickets at once, since a new one does not close the earlier ones.
Status ResetTicketStore::insert(std::string_view ticket, std::string_view userId, int64_t expiresAt,
                                const std::string& now) {
  auto statement = db::prepare(
      db_,
      "INSERT INTO password_reset_tickets (ticket_hash, user_id, created_at, expires_at) "
      "VALUES (?1, ?2, ?3, ?4)");
  if (!statement.isOk()) return statement.status();
  auto& s = *statement.value();
  s.bindText(1, crypto::sha256Hex(ticket)).bindText(2, userId).bindText(3, now);
  s.bindInt(4, expiresAt);
  return db::run(s);
}

// Looking a ticket up does not use it up: the same ticket is found again until useAllOf is called
// for its user or it expires.
Result<std::optional<std::string>> ResetTicketStore::findLive(std::string_view ticket,
                                                              int64_t now) {
  auto statement = db::prepare(db_,
                               "SELECT user_id FROM password_reset_tickets "
                               "WHERE ticket_hash = ?1 AND used_at IS NULL AND expires_at > ?2");
  if (!statement.isOk()) return statement.status();
  auto& s = *statement.value();
  s.bindText(1, crypto::sha256Hex(ticket)).bindInt(2, now);
  auto row = s.step();
  if (!row.isOk()) return row.status();
  if (!row.value()) return std::optional<std::string>();
  return std::optional<std::string>(s.getText(0));
}

// Closes every open ticket of the user, not just the one presented, so an older ticket cannot be
// used after a reset. Tickets used before keep their first used_at.
Status ResetTicketStore::useAllOf(std::string_view userId, const std::string& now) {
  auto statement = db::prepare(
      db_, "UPDATE password_reset_tickets SET used_at = ?2 WHERE user_id = ?1 AND used_at IS NULL");
  if (!statement.isOk()) return statement.status();
  auto& s = *statement.value();
  s.bindText(1, userId).bindText(2, now);
  return db::run(s);
}

}  // namespace corvexa::server
