/*
 * Exercises SQLite connections against real database files, each test in a temporary directory of
 * its own. Statements are prepared, bound from parameter 1, stepped, and read from column 0. A
 * step yields a status that holds a bool: true when a row is ready, false when the statement has
 * finished. Failures come back as statuses, so the tests compare codes and not message texts.
 */
#include "corvexa/server/db/sqlite_connection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "test_server.h"

namespace corvexa::db {
namespace {

using server::testing::TempDir;

// A failed open is recorded as a test failure and comes back as null, because EXPECT does not
// leave the function.
std::unique_ptr<Connection> open(const std::filesystem::path& path, SqliteOptions options = {}) {
  auto c = openSqlite(path, options);
  EXPECT_TRUE(c.isOk()) << c.status().message();
  return c.isOk() ? std::move(c).value() : nullptr;
}

// Gives the first column of the first row, so it serves any single-value query. An empty string
// can also mean no row or a failed step.
std::string pragmaText(Connection& c, const char* sql) {
  auto st = c.prepare(sql);
  EXPECT_TRUE(st.isOk());
  auto row = st.value()->step();
  return row.isOk() && row.value() ? st.value()->getText(0) : "";
}

TEST(SqliteConnection, OpensInWalModeWithForeignKeysAndNormalSync) {
  // Declared before the connection and so destroyed after it: the database is closed before its
  // directory is removed.
  TempDir dir;
  auto c = open(dir.path() / "a.db");
  ASSERT_TRUE(c);
  EXPECT_EQ(pragmaText(*c, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(pragmaText(*c, "PRAGMA foreign_keys"), "1");
  EXPECT_EQ(pragmaText(*c, "PRAGMA synchronous"), "1");  // NORMAL
  EXPECT_EQ(pragmaText(*c, "PRAGMA busy_timeout"), "5000");
  EXPECT_EQ(c->dialect().kind(), SqlDialect::Kind::kSqlite);
}

TEST(SqliteConnection, BoundValuesRoundTripUnchanged) {
  TempDir dir;
  auto c = open(dir.path() / "a.db");
  ASSERT_TRUE(c->execute("CREATE TABLE t (i INTEGER, r REAL, s TEXT, b BLOB, n TEXT)").isOk());
  // Pasted into SQL, this would end the literal and drop the table. Bound, it is plain data, and
  // the SELECT below must find the row by it.
  const std::string hostile = "'); DROP TABLE t; --";
  // The length is explicit because the first byte is zero: read as a C string, the blob would be
  // empty.
  const std::string blob("\0\x01\xff\0", 4);
  auto insert = c->prepare("INSERT INTO t VALUES (?1, ?2, ?3, ?4, ?5)");
  ASSERT_TRUE(insert.isOk());
  insert.value()
      ->bindInt(1, std::numeric_limits<int64_t>::min())
      .bindDouble(2, 0.1)
      .bindText(3, hostile)
      .bindBlob(4, blob)
      .bindNull(5);
  auto done = insert.value()->step();
  ASSERT_TRUE(done.isOk()) << done.status().message();
  EXPECT_FALSE(done.value());
  EXPECT_EQ(insert.value()->rowsChanged(), 1);

  auto select = c->prepare("SELECT i, r, s, b, n FROM t WHERE s = ?1");
  ASSERT_TRUE(select.isOk());
  select.value()->bindText(1, hostile);
  auto row = select.value()->step();
  ASSERT_TRUE(row.isOk() && row.value());
  auto& s = *select.value();
  EXPECT_EQ(s.columnCount(), 5);
  EXPECT_EQ(s.getInt(0), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(s.getDouble(1), 0.1);
  EXPECT_EQ(s.getText(2), hostile);
  EXPECT_EQ(s.getBlob(3), blob);
  EXPECT_TRUE(s.isNull(4));
  EXPECT_FALSE(s.isNull(0));
  // The one matching row was already read, so this step reports the end. The reset then rewinds
  // the statement and keeps ?1, which finds the row again.
  EXPECT_FALSE(s.step().value());
  // Run again with the bindings kept.
  s.reset();
  EXPECT_TRUE(s.step().value());
}

TEST(SqliteConnection, ReportsFailuresAsStatuses) {
  TempDir dir;
  auto c = open(dir.path() / "a.db");
  ASSERT_TRUE(c->execute("CREATE TABLE p (id INTEGER PRIMARY KEY);"
                         "CREATE TABLE k (p INTEGER NOT NULL REFERENCES p(id))")
                  .isOk());
  EXPECT_EQ(c->prepare("SELEC 1").status().code(), Status::Code::kInvalidArgument);
  // A prepared statement holds exactly one SQL statement; scripts of several go through execute(),
  // as the two CREATE TABLEs above do.
  EXPECT_EQ(c->prepare("SELECT 1; SELECT 2").status().code(), Status::Code::kInvalidArgument);
  EXPECT_EQ(c->execute("INSERT INTO k VALUES (42)").code(), Status::Code::kInvalidArgument)
      << "foreign keys are enforced";
  auto st = c->prepare("INSERT INTO p VALUES (?1)");
  st.value()->bindInt(1, 1);
  EXPECT_TRUE(st.value()->step().isOk());
  // The reset keeps 1 bound, so the next step inserts the same id again and hits the primary key.
  st.value()->reset();
  EXPECT_EQ(st.value()->step().status().code(), Status::Code::kInvalidArgument) << "duplicate key";
  st.value()->reset();
  st.value()->bindInt(7, 1);  // no such parameter
  EXPECT_EQ(st.value()->step().status().code(), Status::Code::kInvalidArgument);
}

TEST(SqliteConnection, TransactionsRollBackUnlessCommitted) {
  TempDir dir;
  auto c = open(dir.path() / "a.db");
  ASSERT_TRUE(c->execute("CREATE TABLE t (v INTEGER)").isOk());
  {
    auto tx = Transaction::begin(*c, TransactionMode::kWrite);
    ASSERT_TRUE(tx.isOk());
    ASSERT_TRUE(c->execute("INSERT INTO t VALUES (1)").isOk());
  }  // dropped without commit
  {
    auto tx = Transaction::begin(*c, TransactionMode::kWrite);
    ASSERT_TRUE(c->execute("INSERT INTO t VALUES (2)").isOk());
    ASSERT_TRUE(tx.value().commit().isOk());
    EXPECT_FALSE(tx.value().commit().isOk());
  }
  // Only the committed 2 may remain. Had the 1 survived, the joined text would be "1,2", which
  // SQLite converts to the integer 1.
  EXPECT_EQ(queryInt(*c, "SELECT group_concat(v) FROM t").value(), 2);
}

TEST(SqliteConnection, AWriterWaitsThenReportsTheLockAsUnavailable) {
  TempDir dir;
  auto first = open(dir.path() / "a.db");
  auto second = open(dir.path() / "a.db", SqliteOptions{std::chrono::milliseconds(50)});
  ASSERT_TRUE(first->execute("CREATE TABLE t (v INTEGER)").isOk());
  // A kWrite transaction takes the write lock when it begins, so the second begin fails although
  // neither side has written a row. `holding` must stay alive until the end of the test.
  auto holding = Transaction::begin(*first, TransactionMode::kWrite);
  ASSERT_TRUE(holding.isOk());
  auto waiting = Transaction::begin(*second, TransactionMode::kWrite);
  EXPECT_EQ(waiting.status().code(), Status::Code::kUnavailable);
  // Readers are not blocked by the writer in WAL mode.
  EXPECT_TRUE(queryInt(*second, "SELECT count(*) FROM t").isOk());
}

TEST(SqliteConnection, ReopeningKeepsCommittedData) {
  TempDir dir;
  auto path = dir.path() / "a.db";
  {
    // The inner scope closes this connection, so the value read later comes from the file.
    auto c = open(path);
    ASSERT_TRUE(c->execute("CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('kept')").isOk());
  }
  auto c = open(path);
  EXPECT_EQ(pragmaText(*c, "SELECT v FROM t"), "kept");
}

TEST(SqliteConnection, RefusesAFileThatIsNotADatabase) {
  TempDir dir;
  // The content matters: SQLite would accept an empty file as a new database, but not one without
  // its header.
  auto path = dir.write("junk.db", std::string(4096, 'x'));
  auto c = openSqlite(path);
  EXPECT_FALSE(c.isOk());
  auto missingDir = openSqlite(dir.path() / "no" / "such" / "dir.db");
  EXPECT_EQ(missingDir.status().code(), Status::Code::kIoError);
}

}  // namespace
}  // namespace corvexa::db
