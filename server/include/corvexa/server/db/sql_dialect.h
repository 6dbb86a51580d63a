// SqlDialect: the few places where the SQL of the embedded database (SQLite)
// and of the scale database (PostgreSQL) differ, so repositories can write one
// statement for both. Everything else is written in the SQL both accept:
// "?N" parameters (rewritten for PostgreSQL by db::prepare), INSERT … ON
// CONFLICT for upserts, RETURNING, JSON kept as TEXT columns and read by the
// server, and times as ISO text or integers made by the server's own clock
// (never the database's), so both databases hold the same values. Full-text
// search, where the two differ most, keeps its two forms side by side in
// server/src/search (FTS5 tables; a tsvector column with a GIN index).
//
// Immutable values with static lifetime; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvexa::db {

enum class TransactionMode {
  kRead,   // reads only
  kWrite,  // takes the write lock at once, so two writers never deadlock upgrading
};

class SqlDialect {
 public:
  enum class Kind { kSqlite, kPostgres };

  static const SqlDialect& sqlite();
  static const SqlDialect& postgres();

  Kind kind() const { return kind_; }
  std::string_view name() const { return kind_ == Kind::kSqlite ? "sqlite" : "postgres"; }

  // The placeholder for parameter `index` (1-based): "?1" or "$1".
  std::string placeholder(int index) const;

  // The statement(s) that open a transaction of `mode`. SQLite: BEGIN
  // IMMEDIATE takes the single write lock. PostgreSQL: reads get a snapshot;
  // writes take advisory transaction locks that every process takes alike,
  // released by COMMIT or ROLLBACK: an unscoped write holds the database's
  // write lock alone; a write scoped to one mind (`scopeKey`, a hash of its
  // id; see Connection::setWriteScope) holds that lock shared and the mind's
  // own lock alone. So writes to different minds run side by side, and a
  // read-modify-write within a mind, or of anything wider, never overlaps
  // another.
  std::string beginSql(TransactionMode mode, std::optional<int32_t> scopeKey = {}) const;

  // Schema text written once for both: SQLite's INTEGER is 64 bits, REAL is
  // a double and BLOB holds bytes; PostgreSQL spells those BIGINT, DOUBLE
  // PRECISION and BYTEA. Words inside quotes are left alone.
  std::string schema(std::string_view ddl) const;

  // Session lock around applying migrations, so two processes starting at
  // once on an empty database migrate once: the second waits, then finds the
  // steps applied. Empty for SQLite, whose BEGIN IMMEDIATE per step already
  // serialises them.
  std::string_view migrationLockSql() const;
  std::string_view migrationUnlockSql() const;

  // Appended to the SELECT that claims a queued row, so two processes never
  // take the same one: " FOR UPDATE SKIP LOCKED" on PostgreSQL; empty on
  // SQLite, whose write transaction already excludes every other writer.
  std::string_view claimRowSuffix() const;

 private:
  explicit SqlDialect(Kind kind) : kind_(kind) {}
  Kind kind_;
};

}  // namespace corvexa::db
