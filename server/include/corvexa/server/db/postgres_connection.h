// The PostgreSQL implementation of Connection, over libpq: the database a
// team runs and backs up, shared by several server processes.
//
// Statements are prepared on the server once per connection and text, with
// the types of their first bindings (integers as bigint, doubles as double
// precision, blobs as bytea sent in binary, text left for the server to infer
// from where it is used), so the same "?N" statements serve both databases.
// Results come back whole; integers, booleans and bytea are decoded on read.
//
// Transactions follow what the code written for SQLite relies on:
//   kRead   a REPEATABLE READ READ ONLY snapshot, so a long read (a whole
//           mind) sees one consistent state;
//   kWrite  READ COMMITTED holding one advisory transaction lock that every
//           write transaction of every process takes, so writers run one at a
//           time, as SQLite's single writer does, and a read-modify-write never
//           loses another's update.
//
// A dropped connection (the database restarted) fails the statement with
// kUnavailable and marks the connection unusable; the pool then discards it
// and opens a fresh one for the next request.
//
// Like every Connection: one thread at a time.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "corvexa/model/status.h"
#include "corvexa/server/db/connection.h"

namespace corvexa::db {

struct PostgresOptions {
  // A libpq connection URI: "postgresql://user@host:5432/db" or
  // "postgresql:///db?host=/run/postgresql". It must not hold a password.
  std::string url;
  // The password, given apart from the URL (from the environment or a file);
  // empty for none (peer or trust authentication, a .pgpass file).
  std::string password;
  std::chrono::seconds connectTimeout{5};
};

// Connects. Fails with kUnavailable when the database cannot be reached or
// refuses the connection, kInvalidArgument for a malformed URL.
Result<std::unique_ptr<Connection>> openPostgres(const PostgresOptions& options);

}  // namespace corvexa::db
