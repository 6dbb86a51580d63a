// SqlDialect: the few places where the SQL of the embedded database (SQLite)
// and of the scale database (PostgreSQL) differ, so repositories can write one
// statement for both. Everything else is written in the SQL both accept.
//
// Immutable values with static lifetime; safe from any thread.
#pragma once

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

  // The statement that opens a transaction of `mode`.
  std::string_view beginSql(TransactionMode mode) const;

 private:
  explicit SqlDialect(Kind kind) : kind_(kind) {}
  Kind kind_;
};

}  // namespace corvexa::db
