/*
 * Defines the database schema as an ordered list of steps, each a version number, a short label
 * and a function that takes a connection and returns a Status. Building the list touches no
 * database; SQL runs only when a step's function is called with a connection. Most steps wrap DDL
 * text through sql(), which passes it to the connection's dialect and then to execute(), while
 * steps 7 and 9 hand over to functions of the search schema. Steps build on earlier ones, so they
 * have to run in ascending order: step 6, for example, references users from step 1 and minds from
 * step 5.
 */
#include "corvexa/server/db/migrations.h"
#include "corvexa/server/search/search_schema.h"

namespace corvexa::db {
namespace {

// Runs schema statements written once for both databases; the dialect spells
// the few types that differ.
std::function<Status(Connection&)> sql(const char* text) {
  // The lambda keeps only the pointer, so the text must outlive the returned function; string
  // literals do, a temporary string's c_str() would not. Translation waits until the call because
  // only the connection knows its dialect. SQLite gets the text unchanged, while for PostgreSQL
  // "run_after INTEGER NOT NULL" becomes "run_after BIGINT NOT NULL". That matters for times in
  // ms: 1700000000000 is far above 2147483647, the limit of a 32-bit PostgreSQL INTEGER. Only
  // whole upper-case words outside single quotes are replaced, so write types in capitals. On
  // SQLite, execution stops at the first failing statement, and earlier ones stay in effect unless
  // a transaction encloses them.
  return [text](Connection& connection) {
    return connection.execute(connection.dialect().schema(text));
  };
}

}  // namespace

// Append new steps at the end with the next version number; never edit or
// remove a step that has shipped. The rules are in
// docs/formats/database-schema.md.
const std::vector<Migration>& schemaMigrations() {
  // Built once, on the first call. Within a step a parent table comes before the tables that
  // reference it, as PostgreSQL requires. UNIQUE (id, mind_id) on nodes and areas looks redundant
  // beside the primary key, but a composite foreign key needs a unique parent key on exactly those
  // columns. With node n1 in mind A, a relation naming (n1, B) finds no parent and is refused.
  // UNIQUE (mind_id, user_id) on collaborations still allows several rows with a null user_id,
  // since nulls count as distinct; the email key keeps those apart. SQLite enforces these
  // references and cascades only because openSqlite turns foreign_keys on for each connection.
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
      // Content rows carry their mind's id and refer to their area and node
      // through (id, mind_id) pairs, so no membership or relation can ever
      // join rows of two minds, and deleting a mind cascades to all of it.
      {5, "minds, sharing and mind content",
       sql("CREATE TABLE minds ("
           " id TEXT PRIMARY KEY,"
           " owner_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
           " name TEXT NOT NULL,"
           " description TEXT NOT NULL DEFAULT '',"
           " thumbnail TEXT NOT NULL DEFAULT '',"
           " is_public INTEGER NOT NULL DEFAULT 0,"
           " data TEXT,"
           " updated_by TEXT,"
           " created_at TEXT NOT NULL,"
           " updated_at TEXT NOT NULL);"
           "CREATE INDEX minds_owner ON minds (owner_id);"
           "CREATE TABLE collaborations ("
           " id TEXT PRIMARY KEY,"
           " mind_id TEXT NOT NULL REFERENCES minds(id) ON DELETE CASCADE,"
           " invitation_email TEXT NOT NULL,"
           " invitation_email_key TEXT NOT NULL,"
           " user_id TEXT REFERENCES users(id) ON DELETE CASCADE,"
           " can_view INTEGER NOT NULL,"
           " can_modify INTEGER NOT NULL,"
           " can_remove INTEGER NOT NULL,"
           " can_expand INTEGER NOT NULL,"
           " invited_by TEXT NOT NULL,"
           " data TEXT,"
           " created_at TEXT NOT NULL,"
           " updated_at TEXT NOT NULL,"
           " joined_at TEXT,"
           " UNIQUE (mind_id, invitation_email_key),"
           " UNIQUE (mind_id, user_id));"
           "CREATE INDEX collaborations_user ON collaborations (user_id);"
           "CREATE TABLE invitations ("
           " code_hash TEXT PRIMARY KEY,"
           " collaboration_id TEXT NOT NULL UNIQUE"
           "   REFERENCES collaborations(id) ON DELETE CASCADE,"
           " created_at TEXT NOT NULL,"
           " expires_at INTEGER NOT NULL,"
           " used_at TEXT);"
           "CREATE TABLE nodes ("
           " id TEXT PRIMARY KEY,"
           " mind_id TEXT NOT NULL REFERENCES minds(id) ON DELETE CASCADE,"
           " type TEXT NOT NULL DEFAULT 'Note',"
           " name TEXT NOT NULL DEFAULT '',"
           " description TEXT NOT NULL DEFAULT '',"
           " contents TEXT,"
           " color TEXT,"
           " icon TEXT,"
           " thumbnail TEXT,"
           " suggestion INTEGER NOT NULL DEFAULT 0,"
           " applied INTEGER NOT NULL DEFAULT 0,"
           " rejected INTEGER NOT NULL DEFAULT 0,"
           " labels TEXT,"
           " properties TEXT,"
           " data TEXT,"
           " created_by TEXT NOT NULL,"
           " updated_by TEXT,"
           " created_at TEXT NOT NULL,"
           " updated_at TEXT NOT NULL,"
           " UNIQUE (id, mind_id));"
           "CREATE INDEX nodes_mind ON nodes (mind_id, updated_at);"
           "CREATE TABLE resources ("
           " id TEXT PRIMARY KEY,"
           " mind_id TEXT NOT NULL,"
           " node_id TEXT NOT NULL UNIQUE,"
           " url TEXT NOT NULL DEFAULT '',"
           " type TEXT,"
           " preview_url TEXT,"
           " enrich_on_the_fly INTEGER,"
           " link_preview_data TEXT,"
           " data TEXT,"
           " created_by TEXT NOT NULL,"
           " updated_by TEXT,"
           " created_at TEXT NOT NULL,"
           " updated_at TEXT NOT NULL,"
           " FOREIGN KEY (node_id, mind_id) REFERENCES nodes (id, mind_id) ON DELETE CASCADE);"
           "CREATE INDEX resources_mind ON resources (mind_id);"
           "CREATE TABLE areas ("
           " id TEXT PRIMARY KEY,"
           " mind_id TEXT NOT NULL REFERENCES minds(id) ON DELETE CASCADE,"
           " name TEXT NOT NULL,"
           " description TEXT NOT NULL DEFAULT '',"
           " color TEXT,"
           " icon TEXT,"
           " suggestion INTEGER NOT NULL DEFAULT 0,"
           " applied INTEGER NOT NULL DEFAULT 0,"
           " rejected INTEGER NOT NULL DEFAULT 0,"
           " data TEXT,"
           " created_by TEXT NOT NULL,"
           " updated_by TEXT,"
           " created_at TEXT NOT NULL,"
           " updated_at TEXT NOT NULL,"
           " UNIQUE (id, mind_id));"
           "CREATE INDEX areas_mind ON areas (mind_id);"
           "CREATE TABLE area_memberships ("
           " id TEXT PRIMARY KEY,"
           " mind_id TEXT NOT NULL,"
           " area_id TEXT NOT NULL,"
           " node_id TEXT NOT NULL,"
           " suggestion INTEGER NOT NULL DEFAULT 0,"
           " applied INTEGER NOT NULL DEFAULT 0,"
           " rejected INTEGER NOT NULL DEFAULT 0,"
           " data TEXT,"
           " created_at TEXT NOT NULL,"
           " updated_at TEXT NOT NULL,"
           " UNIQUE (area_id, node_id),"
           " FOREIGN KEY (area_id, mind_id) REFERENCES areas (id, mind_id) ON DELETE CASCADE,"
           " FOREIGN KEY (node_id, mind_id) REFERENCES nodes (id, mind_id) ON DELETE CASCADE);"
           "CREATE INDEX area_memberships_mind ON area_memberships (mind_id);"
           "CREATE INDEX area_memberships_node ON area_memberships (node_id, mind_id);"
           "CREATE TABLE relations ("
           " id TEXT PRIMARY KEY,"
           " mind_id TEXT NOT NULL,"
           " source_node_id TEXT NOT NULL,"
           " target_node_id TEXT NOT NULL,"
           " name TEXT,"
           " data TEXT,"
           " created_by TEXT NOT NULL,"
           " updated_by TEXT,"
           " created_at TEXT NOT NULL,"
           " updated_at TEXT NOT NULL,"
           " FOREIGN KEY (source_node_id, mind_id) REFERENCES nodes (id, mind_id)"
           "   ON DELETE CASCADE,"
           " FOREIGN KEY (target_node_id, mind_id) REFERENCES nodes (id, mind_id)"
           "   ON DELETE CASCADE);"
           "CREATE INDEX relations_mind ON relations (mind_id, created_at);"
           "CREATE INDEX relations_source ON relations (source_node_id, mind_id);"
           "CREATE INDEX relations_target ON relations (target_node_id, mind_id);")},
      // The assistant's guided set-up conversations, each bound to its user
      // and mind. The id lists are JSON arrays; times are ISO text.
      {6, "assistant set-up sessions",
       sql("CREATE TABLE assistant_session ("
           " id TEXT PRIMARY KEY,"
           " user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
           " kb_id TEXT NOT NULL REFERENCES minds(id) ON DELETE CASCADE,"
           " state TEXT NOT NULL,"
           " purpose TEXT NOT NULL DEFAULT '',"
           " suggested_area_ids TEXT NOT NULL DEFAULT '[]',"
           " confirmed_area_ids TEXT NOT NULL DEFAULT '[]',"
           " suggested_node_ids TEXT NOT NULL DEFAULT '[]',"
           " created_at TEXT NOT NULL,"
           " last_seen_at TEXT NOT NULL);"
           "CREATE INDEX assistant_session_seen ON assistant_session (last_seen_at);")},
      // The full-text index of items, areas and the text of uploaded files,
      // kept current by triggers (search_schema.h).
      {7, "full-text search", createSearchIndex},
      // Background work any server process of the database may take; times
      // in ms since 1970 (see JobQueue).
      {8, "background jobs",
       sql("CREATE TABLE jobs ("
           " id TEXT PRIMARY KEY,"
           " kind TEXT NOT NULL,"
           " payload TEXT NOT NULL DEFAULT '{}',"
           " state TEXT NOT NULL,"
           " run_after INTEGER NOT NULL,"
           " attempts INTEGER NOT NULL DEFAULT 0,"
           " locked_by TEXT,"
           " locked_until INTEGER,"
           " error TEXT,"
           " created_at TEXT NOT NULL,"
           " updated_at TEXT NOT NULL);"
           "CREATE INDEX jobs_ready ON jobs (state, run_after);")},
      // Completion over a names-only index (search_schema.h).
      {9, "names for search completion", addSearchNames},
      // Social sign-ins on their way through an OpenID provider: kept only
      // by the digest of their state, single use, ten minutes (grant_store.h).
      {10, "social sign-in requests",
       sql("CREATE TABLE social_sign_ins ("
           " state_hash TEXT PRIMARY KEY,"
           " connection TEXT NOT NULL,"
           " client_id TEXT NOT NULL,"
           " redirect_uri TEXT NOT NULL,"
           " client_state TEXT NOT NULL,"
           " nonce TEXT NOT NULL,"
           " code_verifier TEXT NOT NULL,"
           " expires_at INTEGER NOT NULL);")},
  };
  // The reference is to the function's static list, so it stays valid after the call and every
  // call gives the same object. Callers may keep it or iterate over it without a copy, and the
  // const keeps them from changing the steps that others see.
  return migrations;
}

}  // namespace corvexa::db
