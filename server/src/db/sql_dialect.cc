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
  // The database's write lock is an arbitrary constant of this program, the
  // same in every process; a mind's lock is in the two-key space (class 1),
  // which never meets the one-key locks. Both keys are numbers made here.
  if (!scopeKey) {
    return "BEGIN ISOLATION LEVEL READ COMMITTED;"
           "SELECT pg_advisory_xact_lock(7230514872109152001)";
  }
  return "BEGIN ISOLATION LEVEL READ COMMITTED;"
         "SELECT pg_advisory_xact_lock_shared(7230514872109152001);"
         "SELECT pg_advisory_xact_lock(1, " +
         std::to_string(*scopeKey) + ")";
}

std::string SqlDialect::schema(std::string_view ddl) const {
  if (kind_ == Kind::kSqlite) return std::string(ddl);
  return replaceWord(replaceWord(replaceWord(ddl, "INTEGER", "BIGINT"), "BLOB", "BYTEA"), "REAL",
                     "DOUBLE PRECISION");
}

std::string_view SqlDialect::migrationLockSql() const {
  return kind_ == Kind::kSqlite ? "" : "SELECT pg_advisory_lock(7230514872109152002)";
}

std::string_view SqlDialect::migrationUnlockSql() const {
  return kind_ == Kind::kSqlite ? "" : "SELECT pg_advisory_unlock(7230514872109152002)";
}

std::string_view SqlDialect::claimRowSuffix() const {
  return kind_ == Kind::kSqlite ? "" : " FOR UPDATE SKIP LOCKED";
}

std::string SqlDialect::searchMatch(std::string_view table, std::string_view query) const {
  if (kind_ == Kind::kSqlite) return std::string(table) + " MATCH " + std::string(query);
  return std::string(table) + ".search_vector @@ websearch_to_tsquery('" +
         std::string(kTextSearchConfig) + "', " + std::string(query) + ")";
}

std::string SqlDialect::searchRank(std::string_view table, std::string_view query) const {
  if (kind_ == Kind::kSqlite) return "bm25(" + std::string(table) + ")";
  // ts_rank_cd grows with relevance; negated so both sort ascending.
  return "-ts_rank_cd(" + std::string(table) + ".search_vector, websearch_to_tsquery('" +
         std::string(kTextSearchConfig) + "', " + std::string(query) + "))";
}

std::string SqlDialect::searchSnippet(std::string_view table, std::string_view column,
                                      int columnIndex, std::string_view query) const {
  if (kind_ == Kind::kSqlite) {
    return "snippet(" + std::string(table) + ", " + std::to_string(columnIndex) +
           ", char(2), char(3), '…', 16)";
  }
  // ts_headline reads its text as HTML and drops what looks like a tag, so
  // the characters of markup go in as control characters and come back in
  // highlightMarked(), which escapes them with the rest.
  return "ts_headline('" + std::string(kTextSearchConfig) + "', translate(" + std::string(table) +
         "." + std::string(column) + ", '<>&', E'\\x0e\\x0f\\x10'), websearch_to_tsquery('" +
         std::string(kTextSearchConfig) + "', " + std::string(query) +
         "), 'StartSel=\"\x02\", StopSel=\"\x03\", MaxWords=16, MinWords=6')";
}

std::string SqlDialect::searchTop(std::string_view table, std::string_view key,
                                  std::string_view column, int columnIndex, std::string_view query,
                                  int limit) const {
  std::string t(table), k(key), c(column), n = std::to_string(limit);
  if (kind_ == Kind::kSqlite) {
    return "SELECT " + k + ", " + searchSnippet(table, column, columnIndex, query) + " FROM " + t +
           " WHERE " + searchMatch(table, query) + " ORDER BY " + searchRank(table, query) +
           " LIMIT " + n;
  }
  return "SELECT top." + k + ", " + searchSnippet("top", column, columnIndex, query) +
         " FROM (SELECT " + t + "." + k + ", " + t + "." + c + ", " + searchRank(table, query) +
         " AS search_rank FROM " + t + " WHERE " + searchMatch(table, query) +
         " ORDER BY search_rank LIMIT " + n + ") AS top ORDER BY top.search_rank";
}

std::string highlightMarked(std::string_view marked) {
  std::string out;
  out.reserve(marked.size() + 16);
  bool open = false;
  for (char c : marked) {
    // Markup characters that came back as control characters (see
    // searchSnippet) are themselves again, and escaped like the rest.
    if (c == '\x0e') c = '<';
    if (c == '\x0f') c = '>';
    if (c == '\x10') c = '&';
    switch (c) {
      case '\x02':
        if (!open) out += "<em>";
        open = true;
        break;
      case '\x03':
        if (open) out += "</em>";
        open = false;
        break;
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  if (open) out += "</em>";
  return out;
}

}  // namespace corvexa::db
