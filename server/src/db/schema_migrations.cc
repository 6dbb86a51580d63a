/*
 * Holds the schema as an ordered list of numbered steps, each a name and the SQL that carries it
 * out. The tables hang on users, and the foreign keys decide what a deleted user leaves behind:
 * refresh tokens, authorization codes, reset tickets and onboarding steps go with the user, while
 * uploads and legacy accounts stay with an empty user_id.
 */
#include "corvexa/server/db/migrations.h"

namespace corvexa::db {
namespace {

// Runs schema statements that read the same in both dialects.
std::function<Status(Connection&)> sql(const char* text) {
  // Captures the pointer, not a copy of the text, so callers must pass something that lives as
  // long as the list, such as a string literal. One text may hold several statements separated by
  // semicolons, and all of them go to a single execute call.
  return [text](Connection& connection) { return connection.execute(text); };
}

}  // namespace

// Append new steps at the end with the next version number; never edit or
// remove a step that has shipped. The rules are in
// docs/formats/database-schema.md.
const std::vector<Migration>& schemaMigrations() {
  // Built on the first call and shared afterwards. Within a step, a table comes before those that
  // refer to it, as legacy_account does before legacy_domain. A UNIQUE column still admits many
  // NULLs, so any number of legacy accounts can be without a user, while one user can belong to at
  // most one of them.
  static const std::vector<Migration> migrations = {
      {1, "users and sign-in",
       sql("CREATE TABLE users ("
           " id TEXT PRIMARY KEY,"
           " email TEXT NOT NULL,"
           " email_key TEXT NOT NULL UNIQUE,"
           " name TEXT NOT NULL,"
           " picture TEXT,"
           " sub TEXT NOT NULL UNIQUE,"
           " password_hash TEXT,"
           " data TEXT NOT NULL,"
           " signup_app_version TEXT NOT NULL DEFAULT '',"
           " signup_metadata TEXT,"
           " created_at TEXT NOT NULL,"
           " updated_at TEXT NOT NULL);"
           "CREATE TABLE refresh_tokens ("
           " id TEXT PRIMARY KEY,"
           " user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
           " token_hash TEXT NOT NULL UNIQUE,"
           " application TEXT NOT NULL,"
           " created_at TEXT NOT NULL,"
           " expires_at INTEGER NOT NULL,"
           " revoked_at TEXT);"
           "CREATE INDEX refresh_tokens_user ON refresh_tokens (user_id);"
           "CREATE TABLE authorization_codes ("
           " code_hash TEXT PRIMARY KEY,"
           " user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
           " client_id TEXT NOT NULL,"
           " redirect_uri TEXT NOT NULL,"
           " expires_at INTEGER NOT NULL);"
           "CREATE TABLE password_reset_tickets ("
           " ticket_hash TEXT PRIMARY KEY,"
           " user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
           " created_at TEXT NOT NULL,"
           " expires_at INTEGER NOT NULL,"
           " used_at TEXT);"
           "CREATE INDEX password_reset_tickets_user ON password_reset_tickets (user_id);")},
      {2, "onboarding steps",
       sql("CREATE TABLE onboarding_steps ("
           " id TEXT PRIMARY KEY,"
           " user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
           " step_key TEXT NOT NULL,"
           " completed_at TEXT,"
           " UNIQUE (user_id, step_key));")},
      {3, "uploads",
       sql("CREATE TABLE uploads ("
           " id TEXT PRIMARY KEY,"
           " user_id TEXT REFERENCES users(id) ON DELETE SET NULL,"
           " content_type TEXT NOT NULL,"
           " size INTEGER NOT NULL,"
           " created_at TEXT NOT NULL);")},
      {4, "domains of the earlier data system",
       sql("CREATE TABLE legacy_account ("
           " legacy_user_id TEXT PRIMARY KEY,"
           " user_id TEXT UNIQUE REFERENCES users(id) ON DELETE SET NULL);"
           "CREATE TABLE legacy_domain ("
           " uuid TEXT PRIMARY KEY,"
           " legacy_user_id TEXT NOT NULL REFERENCES legacy_account(legacy_user_id),"
           " name TEXT NOT NULL,"
           " description TEXT NOT NULL DEFAULT '',"
           " created_at TEXT NOT NULL,"
           " updated_at TEXT NOT NULL,"
           " transferred_job_id TEXT,"
           " transferred_kb_id TEXT,"
           " transferred_at TEXT);"
           "CREATE INDEX legacy_domain_account ON legacy_domain (legacy_user_id);")},
  };
  // The list is static, so the reference stays valid after the call.
  return migrations;
}

}  // namespace corvexa::db
