// The Connection contract on this run's backend (SQLite, or PostgreSQL in
// the second pass of the suite): values round-trip through bound parameters,
// failures have the codes callers branch on, transactions isolate and
// serialise as the repositories expect, and the migrations run once when two
// processes start at the same moment.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "corvexa/server/db/connection_pool.h"
#include "corvexa/server/db/migrations.h"
#include "test_database.h"
#include "test_server.h"

namespace corvexa::db {
namespace {

using server::testing::onPostgres;
using server::testing::TempDir;
using server::testing::TestDatabase;

// Gives each test its own temporary directory and database with one empty table, plus an open
// connection. Tests that need a rival open more connections from database_, which reach the same
// table.
class ConnectionTest : public ::testing::Test {
 protected:
  ConnectionTest() : database_(dir_.path() / "t.db"), db_(database_.open()) {
    // The DDL goes through the dialect because the types differ: PostgreSQL gets BIGINT for
    // INTEGER and BYTEA for BLOB. With its own four-byte INTEGER the INT64_MAX row below would not
    // fit.
    Status s = db_->execute(db_->dialect().schema(
        "CREATE TABLE things (id TEXT PRIMARY KEY, n INTEGER, x REAL, t TEXT, b BLOB)"));
    // EXPECT rather than ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
    EXPECT_TRUE(s.isOk()) << s.message();
  }

  // Takes the connection as a parameter because what is counted depends on who asks: inside a
  // transaction two connections may see different rows.
  int64_t count(Connection& c) { return queryInt(c, "SELECT COUNT(*) FROM things").value(); }

  // Fills only the id and leaves the other columns NULL. A failure comes back as a Status whether
  // it arose in preparing or in running, so tests can provoke a duplicate key and look at its
  // code.
  Status insert(Connection& c, const std::string& id) {
    auto st = prepare(c, "INSERT INTO things (id) VALUES (?1)");
    if (!st.isOk()) return st.status();
    st.value()->bindText(1, id);
    return run(*st.value());
  }

  // The order of these three matters: each is built from the one before, and destruction runs
  // backwards, so the connection goes before the database and the directory last.
  TempDir dir_;
  TestDatabase database_;
  std::unique_ptr<Connection> db_;
};

TEST_F(ConnectionTest, ValuesRoundTripThroughBoundParameters) {
  struct Case {
    const char* id;
    int64_t n;
    double x;
    std::string t;
    std::string b;
  };
  // Values that a careless conversion would damage. -9007199254740993 is one beyond -2^53, so a
  // trip through a double would give ...992. The first blob needs its explicit length of 6,
  // because building it from a C string would stop at the leading NUL. The text with ?1 and $1
  // shows that placeholders inside a value are not rewritten.
  const Case cases[] = {
      {"zero", 0, 0.0, "", std::string()},
      {"big", int64_t{1} << 53, -1.5e300, "Grüße, 東京 🗺", std::string("\0\xff\x01'\\x", 6)},
      {"negative", -9007199254740993, 0.1, "it's \"quoted\" ?1 $1 \\", "plain"},
      {"max", INT64_MAX, 3.25, std::string(100000, 'a'), std::string(70000, '\0')},
  };
  for (const auto& c : cases) {
    auto st = prepare(*db_, "INSERT INTO things (id, n, x, t, b) VALUES (?1, ?2, ?3, ?4, ?5)");
    ASSERT_TRUE(st.isOk()) << st.status().message();
    st.value()->bindText(1, c.id).bindInt(2, c.n).bindDouble(3, c.x).bindText(4, c.t);
    st.value()->bindBlob(5, c.b);
    Status s = run(*st.value());
    ASSERT_TRUE(s.isOk()) << c.id << ": " << s.message();
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // The comparison is a boolean on PostgreSQL but an integer on SQLite, and the bare NULL
    // belongs to no column; both must read alike through the same getters.
    auto st = prepare(*db_, "SELECT n, x, t, b, n > ?2, NULL FROM things WHERE id = ?1");
    // Binding goes by the number in the placeholder, not by its place in the text: ?2 appears
    // first in this SQL.
    st.value()->bindText(1, c.id).bindInt(2, 0);
    auto row = st.value()->step();
    ASSERT_TRUE(row.isOk()) << row.status().message();
    // A step has two layers of result: the status tells whether it failed, the value whether there
    // is a row to read.
    ASSERT_TRUE(row.value());
    Statement& r = *st.value();
    EXPECT_EQ(r.getInt(0), c.n);
    EXPECT_DOUBLE_EQ(r.getDouble(1), c.x);
    EXPECT_EQ(r.getText(2), c.t);
    EXPECT_EQ(r.textView(2), c.t);
    EXPECT_EQ(r.getBlob(3), c.b);
    EXPECT_EQ(r.getInt(4), c.n > 0 ? 1 : 0) << "a comparison reads as 1 or 0";
    EXPECT_TRUE(r.isNull(5));
    EXPECT_EQ(r.getText(5), "");
    // The id is the primary key, so a second step must report the end, not an error.
    EXPECT_FALSE(r.step().value()) << "one row";
  }
}

TEST_F(ConnectionTest, NullsRowsChangedAndRerunningAStatement) {
  auto st = prepare(*db_, "INSERT INTO things (id, n, t) VALUES (?1, ?2, ?3)");
  for (const char* id : {"a", "b", "c"}) {
    // One prepared statement serves all three rows and has to be reset before it is bound and run
    // again. On the first pass it has not run yet, so reset must also work on a fresh statement.
    st.value()->reset();
    st.value()->bindText(1, id).bindNull(2).bindNull(3);
    ASSERT_TRUE(run(*st.value()).isOk());
  }
  auto update = prepare(*db_, "UPDATE things SET n = ?1 WHERE id <> ?2 AND n IS NULL");
  update.value()->bindInt(1, 7).bindText(2, "a");
  // Rows b and c match, as a is excluded by its id, hence 2 changed. The rerun finds none, because
  // b and c now hold 7 instead of NULL.
  EXPECT_TRUE(runChanged(*update.value()).value());
  EXPECT_EQ(update.value()->rowsChanged(), 2);
  update.value()->reset();
  EXPECT_FALSE(runChanged(*update.value()).value()) << "nothing left to change";

  auto returning = prepare(*db_, "DELETE FROM things WHERE id = ?1 RETURNING id");
  returning.value()->bindText(1, "b");
  // With RETURNING a delete yields rows like a query, so it is stepped and read rather than passed
  // to run. Of three rows two remain.
  ASSERT_TRUE(returning.value()->step().value());
  EXPECT_EQ(returning.value()->getText(0), "b");
  EXPECT_EQ(count(*db_), 2);
}

TEST_F(ConnectionTest, FailuresCarryTheCodesCallersBranchOn) {
  ASSERT_TRUE(insert(*db_, "a").isOk());
  Status duplicate = insert(*db_, "a");
  EXPECT_EQ(duplicate.code(), Status::Code::kInvalidArgument) << duplicate.message();

  auto bad = db_->prepare("SELECT FROM WHERE");
  // A driver may reject bad SQL when preparing it or only at the first step. The test takes the
  // status from whichever came first; the missing table below is handled the same way.
  Status badSql = bad.isOk() ? bad.value()->step().status() : bad.status();
  EXPECT_EQ(badSql.code(), Status::Code::kInvalidArgument) << badSql.message();

  auto missing = prepare(*db_, "SELECT n FROM no_such_table WHERE id = ?1");
  Status noTable =
      missing.isOk() ? missing.value()->bindText(1, "x").step().status() : missing.status();
  EXPECT_EQ(noTable.code(), Status::Code::kInvalidArgument) << noTable.message();
  EXPECT_EQ(count(*db_), 1) << "the connection still works";
}

// A failed statement inside a transaction: SQLite keeps the transaction,
// PostgreSQL aborts it. Either way a commit that reports success has stored
// what came before, and one that cannot has stored nothing.
TEST_F(ConnectionTest, CommitAfterAFailedStatementNeverReportsALostWrite) {
  ASSERT_TRUE(insert(*db_, "a").isOk());
  {
    // Starting from row a, SQLite commits b and the count is 2. PostgreSQL has aborted the
    // transaction at the duplicate, so the commit must report failure and the count stays 1.
    auto tx = Transaction::begin(*db_, TransactionMode::kWrite);
    ASSERT_TRUE(tx.isOk());
    ASSERT_TRUE(insert(*db_, "b").isOk());
    EXPECT_FALSE(insert(*db_, "a").isOk());
    Status committed = tx.value().commit();
    EXPECT_EQ(committed.isOk(), !onPostgres()) << committed.message();
    if (!committed.isOk()) {
      EXPECT_EQ(committed.code(), Status::Code::kInvalidArgument);
    }
    // Ties the report to the data: success exactly when b was stored, whichever backend runs.
    EXPECT_EQ(count(*db_) == 2, committed.isOk());
  }
  EXPECT_TRUE(db_->usable()) << "the rolled-back connection serves the next borrower";
  EXPECT_TRUE(insert(*db_, "c").isOk());
}

TEST_F(ConnectionTest, AReadTransactionSeesOneSnapshot) {
  auto other = database_.open();
  ASSERT_TRUE(insert(*db_, "a").isOk());
  auto tx = Transaction::begin(*db_, TransactionMode::kRead);
  ASSERT_TRUE(tx.isOk());
  // This read has to come before the other connection's insert. A database may fix the snapshot at
  // the first read rather than at BEGIN, and then b would rightly be visible.
  EXPECT_EQ(count(*db_), 1);
  ASSERT_TRUE(insert(*other, "b").isOk());
  EXPECT_EQ(count(*db_), 1) << "a write committed meanwhile stays out of the snapshot";
  ASSERT_TRUE(tx.value().commit().isOk());
  // Once the read transaction has ended, a new query sees both rows.
  EXPECT_EQ(count(*db_), 2);
}

TEST_F(ConnectionTest, WriteTransactionsRunOneAtATime) {
  auto other = database_.open();
  auto first = Transaction::begin(*db_, TransactionMode::kWrite);
  ASSERT_TRUE(first.isOk());
  ASSERT_TRUE(insert(*db_, "first").isOk());
  std::atomic<bool> firstCommitted{false};
  // Tells the outcomes apart: -1 means the second transaction never began, -2 that it began before
  // the flag was set, otherwise it is the number of rows it found.
  std::atomic<int64_t> seen{-1};
  std::thread second([&] {
    auto tx = Transaction::begin(*other, TransactionMode::kWrite);
    if (!tx.isOk()) return;
    // Read, then write what was read: only safe while no other writer runs.
    seen = firstCommitted ? count(*other) : -2;
    if (insert(*other, "second").isOk()) tx.value().commit();
  });
  // Gives the second thread time to reach its begin while the first transaction is still open.
  // Were it not held back, it would record -2 in this time.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Set before the commit, because the second writer may go on the moment the commit lands, before
  // this thread runs again. Should it slip in between the two lines, it would count 0 rows, as
  // "first" is not yet committed, and the test would still fail.
  firstCommitted = true;
  ASSERT_TRUE(first.value().commit().isOk());
  // The join must precede the checks, so that seen is final and the second row is committed.
  second.join();
  EXPECT_EQ(seen, 1) << "the second writer began only after the first had committed";
  EXPECT_EQ(count(*db_), 2);
}

// Writes scoped to one mind wait for writes to the same mind and for
// unscoped ones; on PostgreSQL, writes to two different minds overlap.
TEST_F(ConnectionTest, ScopedWritesWaitOnlyForTheirOwnScopeAndForWiderOnes) {
  struct Case {
    const char* name;
    // An empty scope is an unscoped write, which conflicts with every mind.
    std::string firstScope, secondScope;
    bool overlapOnPostgres;
  };
  const Case cases[] = {
      {"two minds", "mind-a", "mind-b", true},
      {"the same mind", "mind-a", "mind-a", false},
      {"a mind, then a wider write", "mind-a", "", false},
      {"a wider write, then a mind", "", "mind-b", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto first = database_.open();
    auto second = database_.open();
    // Both scopes are set before either transaction begins, so they are in place when begin
    // decides whom to wait for.
    first->setWriteScope(c.firstScope);
    second->setWriteScope(c.secondScope);
    auto held = Transaction::begin(*first, TransactionMode::kWrite);
    ASSERT_TRUE(held.isOk()) << held.status().message();
    std::atomic<bool> began{false};
    std::thread other([&] {
      auto tx = Transaction::begin(*second, TransactionMode::kWrite);
      began = true;
      if (tx.isOk()) tx.value().commit();
    });
    // Where the second may run alongside, give it time even on a loaded
    // machine; where it must wait, a short look shows whether it did.
    bool mayOverlap = onPostgres() && c.overlapOnPostgres;
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(mayOverlap ? 5000 : 200);
    // The deadline is only an upper bound: the loop ends as soon as the second has begun, so the
    // 5000 ms are rarely used up. A case that must wait spends its full 200 ms.
    while (!began && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Sampled before the commit. Afterwards the second transaction gets its turn in every case,
    // and began would say nothing about overlap.
    bool overlapped = began;
    ASSERT_TRUE(held.value().commit().isOk());
    other.join();
    EXPECT_EQ(overlapped, mayOverlap);
  }
}

TEST_F(ConnectionTest, PoolReplacesAConnectionTheDatabaseDropped) {
  if (!onPostgres()) GTEST_SKIP() << "an embedded database cannot drop a connection";
  ConnectionPool pool([this]() -> Result<std::unique_ptr<Connection>> { return database_.open(); },
                      2);
  {
    // The inner block gives the lease back, so the pool is holding an idle connection when the
    // server drops it below.
    auto lease = pool.acquire();
    ASSERT_TRUE(lease.isOk());
    ASSERT_TRUE(insert(*lease.value(), "kept").isOk());
  }
  // What a restart of the database does to every open connection.
  auto killed = prepare(*db_,
                        "SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity "
                        "WHERE application_name = ?1 AND pid <> pg_backend_pid()");
  // The filter keeps the kill to connections named after this test's schema, and the query leaves
  // out its own backend so that it can still return the count.
  killed.value()->bindText(1, database_.schema());
  ASSERT_TRUE(killed.value()->step().value());
  // Without at least one dropped connection the rest of the test would prove nothing.
  ASSERT_GE(killed.value()->getInt(0), 1);
  // pg_terminate_backend only signals the other process; the pause lets it exit and close its
  // socket.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  auto lease = pool.acquire();
  ASSERT_TRUE(lease.isOk());
  EXPECT_EQ(count(*lease.value()), 1) << "a fresh connection, the committed row still there";
  // The dropped connection must leave the pool's count when it is replaced, or dead ones would use
  // up its room.
  EXPECT_EQ(pool.openCount(), 1u);
}

TEST_F(ConnectionTest, TwoProcessesMigratingAnEmptyDatabaseMigrateOnce) {
  std::vector<std::unique_ptr<Connection>> connections;
  // Four threads stand in for processes, each with its own connection, because exclusion between
  // real processes has to come from the database.
  for (int i = 0; i < 4; ++i) connections.push_back(database_.open());
  std::atomic<int> ran{0};
  std::vector<Migration> steps = schemaMigrations();
  // Takes the next number after the last real step, so with 5 steps it is 6, and runs after them.
  // The counter shows how often the body ran, even if a repeat were rolled back.
  steps.push_back({static_cast<int>(steps.size()) + 1, "counted", [&ran](Connection& c) {
                     ++ran;
                     return c.execute("CREATE TABLE counted (x INTEGER)");
                   }});
  // Sized before the threads start, so each writes only its own element and no lock is needed.
  std::vector<Status> results(connections.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < connections.size(); ++i) {
    // The index is captured by value, since the loop changes i while the thread may not yet have
    // started.
    threads.emplace_back([&, i] { results[i] = migrate(*connections[i], steps); });
  }
  for (auto& t : threads) t.join();
  for (const auto& s : results) EXPECT_TRUE(s.isOk()) << s.message();
  // Together with four good statuses this means that the callers who came late found the work done
  // and did not treat that as an error.
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(queryInt(*db_, "SELECT COUNT(*) FROM schema_migrations").value(),
            static_cast<int64_t>(steps.size()));
}

TEST(SqlDialect, SpellsWhatDiffersBetweenTheDatabases) {
  EXPECT_EQ(SqlDialect::sqlite().placeholder(3), "?3");
  EXPECT_EQ(SqlDialect::postgres().placeholder(3), "$3");
  EXPECT_EQ(SqlDialect::sqlite().beginSql(TransactionMode::kWrite), "BEGIN IMMEDIATE");
  // SQLite takes no notice of the scope key, as it locks the whole database for any writer;
  // PostgreSQL has to write the key into its SQL, negative values included.
  EXPECT_EQ(SqlDialect::sqlite().beginSql(TransactionMode::kWrite, 42), "BEGIN IMMEDIATE");
  EXPECT_NE(SqlDialect::postgres().beginSql(TransactionMode::kWrite, -42).find("(-42::bigint"),
            std::string::npos);
  // The column types are to be translated, but the quoted default 'INTEGER' is data and has to
  // survive.
  const char* ddl = "CREATE TABLE x (n INTEGER NOT NULL, b BLOB, note TEXT DEFAULT 'INTEGER')";
  EXPECT_EQ(SqlDialect::sqlite().schema(ddl), ddl);
  EXPECT_EQ(SqlDialect::postgres().schema(ddl),
            "CREATE TABLE x (n BIGINT NOT NULL, b BYTEA, note TEXT DEFAULT 'INTEGER')");
  // An underscore counts as part of a word, so BLOBBY_INTEGER is left alone although it starts
  // with one type name and ends with another.
  EXPECT_EQ(SqlDialect::postgres().schema("n INTEGERS, BLOBBY_INTEGER"),
            "n INTEGERS, BLOBBY_INTEGER")
      << "whole words only";
}

}  // namespace
}  // namespace corvexa::db
