#include "corvexa/server/db/sql_dialect.h"

namespace corvexa::db {
namespace {

bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// `text` with each whole word `from` (outside quotes) replaced by `to`.
std::string replaceWord(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size() + 16);
  bool inQuote = false;
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '\'') inQuote = !inQuote;
    if (!inQuote && text.substr(i, from.size()) == from && (i == 0 || !isWordChar(text[i - 1])) &&
        (i + from.size() == text.size() || !isWordChar(text[i + from.size()]))) {
      out += to;
      i += from.size();
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace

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

std::string SqlDialect::beginSql(TransactionMode mode, std::optional<int32_t> scopeKey) const {
  if (kind_ == Kind::kSqlite) {
    // IMMEDIATE takes the write lock at BEGIN: a deferred transaction that
    // reads first and writes later can fail with "locked" mid-way.
    return mode == TransactionMode::kWrite ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED";
  }
  if (mode == TransactionMode::kRead) return "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";
  // Every lock is named within the current schema, so installations (and
  // the test suites) that share one database in different schemas never
  // wait for each other. The database's write lock is the two-key lock
  // (2, schema); a mind's lock is the one-key lock made of the schema in the
  // high half and the mind's key in the low half: the two key spaces never
  // meet. The keys are numbers made here, never text from outside.
  if (!scopeKey) {
    return "BEGIN ISOLATION LEVEL READ COMMITTED;"
           "SELECT pg_advisory_xact_lock(2, hashtext(current_schema()))";
  }
  return "BEGIN ISOLATION LEVEL READ COMMITTED;"
         "SELECT pg_advisory_xact_lock_shared(2, hashtext(current_schema()));"
         "SELECT pg_advisory_xact_lock((hashtext(current_schema())::bigint << 32) | (" +
         std::to_string(*scopeKey) + "::bigint & 4294967295))";
}

std::string SqlDialect::schema(std::string_view ddl) const {
  if (kind_ == Kind::kSqlite) return std::string(ddl);
  return replaceWord(replaceWord(replaceWord(ddl, "INTEGER", "BIGINT"), "BLOB", "BYTEA"), "REAL",
                     "DOUBLE PRECISION");
}

std::string_view SqlDialect::migrationLockSql() const {
  return kind_ == Kind::kSqlite ? "" : "SELECT pg_advisory_lock(3, hashtext(current_schema()))";
}

std::string_view SqlDialect::migrationUnlockSql() const {
  return kind_ == Kind::kSqlite ? "" : "SELECT pg_advisory_unlock(3, hashtext(current_schema()))";
}

std::string_view SqlDialect::claimRowSuffix() const {
  return kind_ == Kind::kSqlite ? "" : " FOR UPDATE SKIP LOCKED";
}

}  // namespace corvexa::db
