// Schema migrations: the numbered steps that bring a database from empty to
// the schema this server expects. See docs/formats/database-schema.md.
//
// A database records the steps it has taken in the table schema_migrations.
// At start the server applies the steps it is missing, in order, each in its
// own transaction with its record, so a crash part-way leaves the database at
// the last step that committed and the next start resumes from there.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "corvexa/model/status.h"
#include "corvexa/server/db/connection.h"

namespace corvexa::db {

struct Migration {
  int version;  // 1, 2, 3, ... never reused, never renumbered
  std::string name;
  // Makes the change; runs inside the step's transaction. Branch on
  // connection.dialect() where SQLite and PostgreSQL differ.
  std::function<Status(Connection& connection)> apply;
};

// The steps of this server's schema, in order.
const std::vector<Migration>& schemaMigrations();

// The version the database is at: the highest recorded step, 0 for a fresh
// database.
Result<int> schemaVersion(Connection& connection);

// Applies the steps of `migrations` (strictly increasing versions from 1) that
// the database lacks. Fails with kInvalidArgument for a badly ordered list or
// a database at a version newer than the list knows (a newer server wrote it),
// and with the failing step's status, naming it, when a step fails; the steps
// before it stay applied.
Status migrate(Connection& connection, const std::vector<Migration>& migrations);

}  // namespace corvexa::db
