#include "corvexa/server/db/sqlite_connection.h"

#include <sqlite3.h>

#include <string>
#include <thread>

namespace corvexa::db {
namespace {

// The Status for SQLite result code `rc` (extended codes included).
Status statusFor(int rc, std::string message) {
  // Extended codes keep the primary code in the low byte: SQLITE_CONSTRAINT_UNIQUE is 2067, and
  // 2067 & 0xff is 19, SQLITE_CONSTRAINT. Unmasked, it would fall through to the I/O error.
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return Status::unavailable(std::move(message));
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
    case SQLITE_RANGE:
    case SQLITE_ERROR:
      return Status::invalidArgument(std::move(message));
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return Status::corrupt(std::move(message));
    default:
      return Status::ioError(std::move(message));
  }
}

// sqlite3_errmsg describes the latest call on the handle, so this has to run before another call
// on `db` replaces the text.
Status statusFrom(sqlite3* db, int rc, std::string_view what) {
  return statusFor(rc, std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

// Owns the sqlite3_stmt; db_ is borrowed for error texts and change counts. The first failed bind
// is remembered and comes out of step(), so binds can be chained without checking each. Parameters
// count from 1, columns from 0.
class SqliteStatement : public Statement {
 public:
  SqliteStatement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  ~SqliteStatement() override { sqlite3_finalize(stmt_); }

  Statement& bindNull(int index) override { return check(sqlite3_bind_null(stmt_, index)); }
  Statement& bindInt(int index, int64_t value) override {
    return check(sqlite3_bind_int64(stmt_, index, value));
  }
  Statement& bindDouble(int index, double value) override {
    return check(sqlite3_bind_double(stmt_, index, value));
  }
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so `value` may go away before
  // step().
  Statement& bindText(int index, std::string_view value) override {
    return check(sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                                     SQLITE_UTF8));
  }
  Statement& bindBlob(int index, std::string_view bytes) override {
    // A zero-length blob with a null pointer would bind NULL; bind an empty
    // blob explicitly instead.
    if (bytes.empty()) return check(sqlite3_bind_zeroblob(stmt_, index, 0));
    return check(sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
  }

  Result<bool> step() override {
    if (!bindStatus_.isOk()) return bindStatus_;
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) {
      changed_ = sqlite3_changes64(db_);
      return false;
    }
    // The message is taken before the reset, which is itself a call on the handle. The reset ends
    // the failed run, so the statement can be used again.
    Status s = statusFrom(db_, rc, "step");
    sqlite3_reset(stmt_);
    return s;
  }

  int columnCount() const override { return sqlite3_column_count(stmt_); }
  bool isNull(int column) const override {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
  }
  int64_t getInt(int column) const override { return sqlite3_column_int64(stmt_, column); }
  double getDouble(int column) const override { return sqlite3_column_double(stmt_, column); }
  // The text call comes first because it may convert the value, and sqlite3_column_bytes then
  // gives the converted length. NULL reads as an empty string; isNull tells the two apart.
  std::string getText(int column) const override {
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    int size = sqlite3_column_bytes(stmt_, column);
    return text ? std::string(text, static_cast<size_t>(size)) : std::string();
  }
  // Points into SQLite's memory instead of copying: the view dies with the next step or reset, or
  // with a type conversion of the column.
  std::string_view textView(int column) const override {
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    int size = sqlite3_column_bytes(stmt_, column);
    return text ? std::string_view(text, static_cast<size_t>(size)) : std::string_view();
  }
  std::string getBlob(int column) const override {
    auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    int size = sqlite3_column_bytes(stmt_, column);
    return data ? std::string(data, static_cast<size_t>(size)) : std::string();
  }

  int64_t rowsChanged() const override { return changed_; }

  // Clears a remembered bind error, but sqlite3_reset keeps the bound values: a parameter not
  // bound again carries its old value into the next run.
  void reset() override {
    sqlite3_reset(stmt_);
    bindStatus_ = Status::ok();
  }

 private:
  Statement& check(int rc) {
    if (rc != SQLITE_OK && bindStatus_.isOk()) bindStatus_ = statusFrom(db_, rc, "bind");
    return *this;
  }

  sqlite3* db_;
  sqlite3_stmt* stmt_;
  Status bindStatus_;
  int64_t changed_ = 0;
};

class SqliteConnection : public Connection {
 public:
  explicit SqliteConnection(sqlite3* db) : db_(db) {}
  // close_v2 defers the close until every statement is finalised.
  ~SqliteConnection() override { sqlite3_close_v2(db_); }

  const SqlDialect& dialect() const override { return SqlDialect::sqlite(); }

  Result<std::unique_ptr<Statement>> prepare(std::string_view sql) override {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
    if (rc != SQLITE_OK) return statusFrom(db_, rc, "prepare");
    // Empty text or a lone comment compiles to SQLITE_OK with a null statement.
    if (!stmt) return Status::invalidArgument("prepare: no statement in the text");
    std::unique_ptr<Statement> statement = std::make_unique<SqliteStatement>(db_, stmt);
    for (; tail && *tail; ++tail) {
      if (*tail != ' ' && *tail != '\n' && *tail != '\t' && *tail != '\r' && *tail != ';') {
        return Status::invalidArgument("prepare: more than one statement in the text");
      }
    }
    return statement;
  }

  Status execute(std::string_view sql) override {
    std::string text(sql);
    char* error = nullptr;
    int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
    if (rc == SQLITE_OK) return Status::ok();
    std::string message = error ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    return statusFor(rc, "execute: " + message);
  }

  Status begin(TransactionMode mode) override { return execute(dialect().beginSql(mode)); }
  Status commit() override { return execute("COMMIT"); }
  Status rollback() override {
    // Rolling back when SQLite already ended the transaction (after some
    // errors it does) is not a failure.
    if (sqlite3_get_autocommit(db_)) return Status::ok();
    return execute("ROLLBACK");
  }

 private:
  sqlite3* db_;
};

}  // namespace

Result<std::unique_ptr<Connection>> openSqlite(const std::filesystem::path& path,
                                               SqliteOptions options) {
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    Status s = Status::ioError("cannot open " + path.string() + ": " +
                               (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    sqlite3_close_v2(db);
    return s;
  }
  auto connection = std::make_unique<SqliteConnection>(db);
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, static_cast<int>(options.busyTimeout.count()));

  // journal_mode answers with the mode in force; anything but "wal" means the
  // file could not switch (a read-only directory, an in-memory database).
  // Switching a new file to WAL needs a lock that SQLite does not wait for
  // through the busy handler, so when another process opens the same new
  // file at the same moment, the switch is tried again until the busy time
  // is up.
  std::string journal;
  auto deadline = std::chrono::steady_clock::now() + options.busyTimeout;
  for (;;) {
    auto mode = connection->prepare("PRAGMA journal_mode=WAL");
    if (!mode.isOk())
      return Status::ioError("cannot open " + path.string() + ": " + mode.status().message());
    auto row = mode.value()->step();
    if (row.isOk()) {
      journal = row.value() ? mode.value()->getText(0) : "";
      break;
    }
    if (row.status().code() != Status::Code::kUnavailable ||
        std::chrono::steady_clock::now() >= deadline) {
      return Status::ioError("cannot open " + path.string() + ": " + row.status().message());
    }
    mode.value().reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (journal != "wal") {
    return Status::ioError("cannot open " + path.string() + ": journal mode is \"" + journal +
                           "\", not WAL");
  }
  // Reads go through a memory map of the file (up to 256 MiB), so large
  // reads such as a whole mind are not copied page by page into each
  // connection's cache.
  Status s = connection->execute(
      "PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL; PRAGMA mmap_size=268435456;");
  if (!s.isOk()) return s;
  return std::unique_ptr<Connection>(std::move(connection));
}

}  // namespace corvexa::db
