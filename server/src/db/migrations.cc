/*
 * Brings a database schema up to date by running numbered steps in order and recording each in
 * schema_migrations, whose highest version is the version of the schema. migrate() checks the
 * list, takes the dialect's lock if it has one, and hands over to migrateLocked, which gives each
 * outstanding step its own transaction through applyOne. A failure stops the run but keeps the
 * steps already committed, so the next run resumes at the failed one.
 */
#include "corvexa/server/db/migrations.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace corvexa::db {
namespace {

// The bookkeeping table itself is not a numbered step: it must exist before
// the first step can be recorded. Its SQL reads the same in both dialects.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS schema_migrations ("
    " version INTEGER PRIMARY KEY,"
    " name TEXT NOT NULL,"
    " applied_at TEXT NOT NULL)";

// `s` with its message prefixed, keeping its code.
Status withContext(const Status& s, const std::string& prefix) {
  std::string message = prefix + s.message();
  switch (s.code()) {
    case Status::Code::kOk:
      return s;
    case Status::Code::kInvalidArgument:
      return Status::invalidArgument(std::move(message));
    case Status::Code::kNotFound:
      return Status::notFound(std::move(message));
    case Status::Code::kCorrupt:
      return Status::corrupt(std::move(message));
    case Status::Code::kUnavailable:
      return Status::unavailable(std::move(message));
    case Status::Code::kIoError:
      break;
  }
  return Status::ioError(std::move(message));
}

std::string nowUtc() {
  std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// The step and its record share one transaction, so neither is kept without the other; every early
// return leaves `tx` to roll back. For that reason m.apply must not begin or end a transaction
// itself.
Status applyOne(Connection& connection, const Migration& m) {
  auto tx = Transaction::begin(connection, TransactionMode::kWrite);
  if (!tx.isOk()) return tx.status();
  // Another process may have applied this step since we looked.
  auto current = queryInt(connection, "SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
  if (!current.isOk()) return current.status();
  // Nothing has been written yet, so the rollback on return discards nothing.
  if (current.value() >= m.version) return Status::ok();

  Status s = m.apply(connection);
  if (!s.isOk()) return s;
  const auto& d = connection.dialect();
  auto insert = connection.prepare(
      "INSERT INTO schema_migrations (version, name, applied_at) VALUES (" + d.placeholder(1) +
      ", " + d.placeholder(2) + ", " + d.placeholder(3) + ")");
  if (!insert.isOk()) return insert.status();
  std::unique_ptr<Statement> statement = std::move(insert).value();
  statement->bindInt(1, m.version).bindText(2, m.name).bindText(3, nowUtc());
  auto done = statement->step();
  if (!done.isOk()) return done.status();
  statement.reset();  // finished before COMMIT, which then has nothing pending
  return tx.value().commit();
}

Status migrateLocked(Connection& connection, const std::vector<Migration>& migrations, int latest);

}  // namespace

// Creates the bookkeeping table if needed, so a fresh database can answer too: MAX over no rows is
// null, which COALESCE turns into 0.
Result<int> schemaVersion(Connection& connection) {
  Status s = connection.execute(kCreateTable);
  if (!s.isOk()) return s;
  auto version = queryInt(connection, "SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
  if (!version.isOk()) return version.status();
  return static_cast<int>(version.value());
}

Status migrate(Connection& connection, const std::vector<Migration>& migrations) {
  int previous = 0;
  for (const auto& m : migrations) {
    // Versions must be positive and strictly rising: 1, 3, 4 passes, 1, 3, 3 does not. Only the
    // highest recorded version is compared later, so a step added below it would be skipped on
    // databases already past it.
    if (m.version <= previous || !m.apply) {
      return Status::invalidArgument("migration list out of order at version " +
                                     std::to_string(m.version));
    }
    previous = m.version;
  }

  // With several processes on one database, the first to take the lock
  // migrates; the others wait and then find nothing left to do.
  std::string_view lockSql = connection.dialect().migrationLockSql();
  if (!lockSql.empty()) {
    Status locked = connection.execute(lockSql);
    if (!locked.isOk()) return locked;
  }
  Status s = migrateLocked(connection, migrations, previous);
  if (!lockSql.empty()) {
    // The lock is released after a failure as well, and the migration's own error takes precedence
    // over one from unlocking.
    Status unlocked = connection.execute(connection.dialect().migrationUnlockSql());
    if (s.isOk()) s = unlocked;
  }
  return s;
}

namespace {

Status migrateLocked(Connection& connection, const std::vector<Migration>& migrations, int latest) {
  int previous = latest;
  auto current = schemaVersion(connection);
  if (!current.isOk()) return current.status();
  if (current.value() > previous) {
    return Status::invalidArgument(
        "the database schema is at version " + std::to_string(current.value()) +
        ", newer than this server knows (" + std::to_string(previous) + "); run a newer server");
  }
  for (const auto& m : migrations) {
    // At version 3 with steps 1 to 5, only 4 and 5 run. `current` is read once before the loop;
    // applyOne looks again inside its transaction.
    if (m.version <= current.value()) continue;
    Status s = applyOne(connection, m);
    if (!s.isOk()) {
      return withContext(s,
                         "migration " + std::to_string(m.version) + " (" + m.name + ") failed: ");
    }
  }
  return Status::ok();
}

}  // namespace

}  // namespace corvexa::db
