// The connection pool: reuse, its size bound, opening failures, and the
// placeholder rewriting of portable statements.
#include "corvexa/server/db/connection_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "corvexa/server/db/sqlite_connection.h"
#include "test_server.h"

namespace corvexa::db {
namespace {

using namespace std::chrono_literals;

// Runs the pool against real SQLite files, against an opener that fails, and then checks statement
// rewriting with a stand-alone connection. The opener counts its calls, which tells a reused
// connection from a new one. A lent connection goes back when its holder is destroyed, so the
// blocks and moves in the test decide when a slot becomes free.
TEST(ConnectionPool, ReusesConnectionsAndWaitsAtItsSize) {
  server::testing::TempDir dir;
  std::atomic<int> opened{0};
  ConnectionPool pool(
      [&] {
        ++opened;
        return openSqlite(dir.path() / "t.db");
      },
      2);
  {
    auto a = pool.acquire();
    ASSERT_TRUE(a.isOk());
    ASSERT_TRUE(a.value()->execute("CREATE TABLE t (x INTEGER)").isOk());
  }
  { auto again = pool.acquire(); }
  EXPECT_EQ(opened.load(), 1) << "an idle connection is lent again";

  // The first call takes the idle connection and the second opens a new one, which brings the pool
  // to its size of 2.
  auto a = pool.acquire();
  auto b = pool.acquire();
  EXPECT_EQ(pool.openCount(), 2u);
  std::promise<void> gotThird;
  std::thread third([&] {
    auto c = pool.acquire();
    EXPECT_TRUE(c.isOk());
    gotThird.set_value();
  });
  auto waited = gotThird.get_future();
  // The promise is set only after acquire returns, so a timeout here means the third caller is
  // still blocked. The 5 seconds further down are just an upper limit.
  EXPECT_EQ(waited.wait_for(100ms), std::future_status::timeout) << "waits while both are lent";
  { auto giveBack = std::move(a.value()); }
  EXPECT_EQ(waited.wait_for(5s), std::future_status::ready);
  third.join();
  EXPECT_EQ(opened.load(), 2);
}

TEST(ConnectionPool, AFailedOpenFreesItsSlot) {
  int calls = 0;
  ConnectionPool pool(
      [&]() -> Result<std::unique_ptr<Connection>> {
        ++calls;
        return Status::ioError("disk gone");
      },
      1);
  EXPECT_EQ(pool.acquire().status().code(), Status::Code::kIoError);
  // With a size of 1, a slot kept by the first failure would leave this call waiting; instead it
  // tries the opener again, hence two calls.
  EXPECT_EQ(pool.acquire().status().code(), Status::Code::kIoError) << "does not wait forever";
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(pool.openCount(), 0u);
}

// Records the statement text it is asked to prepare.
class RecordingConnection : public Connection {
 public:
  const SqlDialect& dialect() const override { return SqlDialect::postgres(); }
  Result<std::unique_ptr<Statement>> prepare(std::string_view sql) override {
    prepared = std::string(sql);
    // The text is already recorded, so an error spares the test a Statement; the caller discards
    // the result for that reason.
    return Status::unavailable("recording only");
  }
  Status execute(std::string_view) override { return Status::ok(); }
  Status begin(TransactionMode) override { return Status::ok(); }
  Status commit() override { return Status::ok(); }
  Status rollback() override { return Status::ok(); }
  std::string prepared;
};

TEST(PortableStatements, NumberedParametersBecomeTheDialectsOwn) {
  RecordingConnection pg;
  // The rows cover a two-digit number, which must be read whole (?12 becomes $12), numbers out of
  // order, which are kept, and ?1 inside a quoted literal, which stays text.
  struct Case {
    const char* portable;
    const char* postgres;
  } cases[] = {
      {"SELECT a FROM t WHERE b = ?1 AND c = ?2", "SELECT a FROM t WHERE b = $1 AND c = $2"},
      {"UPDATE t SET a = ?12 WHERE b = ?1", "UPDATE t SET a = $12 WHERE b = $1"},
      {"SELECT '?1' FROM t WHERE a = ?1", "SELECT '?1' FROM t WHERE a = $1"},
      {"SELECT a FROM t WHERE b IS NULL", "SELECT a FROM t WHERE b IS NULL"},
  };
  for (const auto& c : cases) {
    (void)prepare(pg, c.portable);
    EXPECT_EQ(pg.prepared, c.postgres);
  }
}

}  // namespace
}  // namespace corvexa::db
