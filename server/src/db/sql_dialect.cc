#include "corvexa/server/db/sql_dialect.h"

namespace corvexa::db {

const SqlDialect& SqlDialect::sqlite() {
  static const SqlDialect dialect(Kind::kSqlite);
  return dialect;
}

const SqlDialect& SqlDialect::postgres() {
  static const SqlDialect dialect(Kind::kPostgres);
  return dialect;
}

std::string SqlDialect::placeholder(int index) const {
  return (kind_ == Kind::kSqlite ? "?" : "$") + std::to_string(index);
}

std::string_view SqlDialect::beginSql(TransactionMode mode) const {
  if (kind_ == Kind::kSqlite) {
    // IMMEDIATE takes the write lock at BEGIN: a deferred transaction that
    // reads first and writes later can fail with "locked" mid-way.
    return mode == TransactionMode::kWrite ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED";
  }
  return mode == TransactionMode::kWrite ? "BEGIN READ WRITE" : "BEGIN READ ONLY";
}

}  // namespace corvexa::db
