/*
 * Runs migrate() on a new database with small made-up step lists, then compares what ran with what
 * was kept. The steps from numbered() append their version to ran_ as they start, so ran_ shows
 * what was executed, while schemaVersion() and the tables show what lasted. Some tests reopen the
 * connection between two calls, so the second call must find its starting point in the database
 * itself. The final test applies the server's real list instead.
 */
#include "corvexa/server/db/migrations.h"

#include <gtest/gtest.h>

#include "test_database.h"
#include "test_server.h"

namespace corvexa::db {
namespace {

using server::testing::TempDir;

// Migrations that create table t<version> and note that they ran.
std::vector<Migration> numbered(std::vector<int> versions, std::vector<int>& ran,
                                int failing = -1) {
  std::vector<Migration> list;
  for (int v : versions) {
    // `ran` is captured by reference, so the vector must outlive the list. The version is noted
    // before the statement runs, so a step that fails still appears in `ran`.
    list.push_back({v, "create t" + std::to_string(v), [v, &ran, failing](Connection& c) {
                      ran.push_back(v);
                      Status s = c.execute("CREATE TABLE t" + std::to_string(v) + " (x INTEGER)");
                      if (!s.isOk() || v != failing) return s;
                      // Fails after a change, which must be undone.
                      return Status::ioError("disk on fire");
                    }});
  }
  return list;
}

// Whether table `name` (a name of this test) exists: reading it works.
bool hasTable(Connection& c, const std::string& name) {
  auto st = c.prepare("SELECT 1 FROM " + name);
  // An existing but empty table passes, because only the success of step() counts, not whether it
  // found a row.
  return st.isOk() && st.value()->step().isOk();
}

class Migrations : public ::testing::Test {
 protected:
  void SetUp() override { reopen(); }
  void reopen() {
    // Drops the old connection first; a plain assignment would open the new one while the old one
    // was still open.
    db_.reset();
    db_ = database_.open();
  }
  // The order of these members matters: database_ takes its path from dir_, and destruction in
  // reverse closes the connection before the directory goes.
  TempDir dir_;
  server::testing::TestDatabase database_{dir_.path() / "corvexa.db"};
  std::unique_ptr<Connection> db_;
  std::vector<int> ran_;
};

TEST_F(Migrations, AppliesEachStepOnceInOrder) {
  EXPECT_EQ(schemaVersion(*db_).value(), 0);
  ASSERT_TRUE(migrate(*db_, numbered({1, 2, 3}, ran_)).isOk());
  EXPECT_EQ(ran_, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(schemaVersion(*db_).value(), 3);

  reopen();
  ASSERT_TRUE(migrate(*db_, numbered({1, 2, 3, 4}, ran_)).isOk());
  // ran_ was not cleared, so the 1, 2, 3 of the first call plus a single 4 give this list.
  EXPECT_EQ(ran_, (std::vector<int>{1, 2, 3, 4})) << "only the new step ran";
  ASSERT_TRUE(migrate(*db_, numbered({1, 2, 3, 4}, ran_)).isOk());
  EXPECT_EQ(ran_.size(), 4u);

  auto names =
      db_->prepare("SELECT version, name, applied_at FROM schema_migrations ORDER BY version");
  // Counts up with the rows, so four rows numbered 1 to 4 leave it at 5; a missing or additional
  // row shows in the final check.
  int expected = 1;
  while (names.value()->step().value()) {
    EXPECT_EQ(names.value()->getInt(0), expected);
    EXPECT_EQ(names.value()->getText(1), "create t" + std::to_string(expected));
    EXPECT_EQ(names.value()->getText(2).size(), 20u);  // 2026-01-31T09:15:02Z
    ++expected;
  }
  EXPECT_EQ(expected, 5);
}

TEST_F(Migrations, AFailedStepLeavesThePreviousVersionAndResumesLater) {
  // Step 1 is kept, step 2 runs and is undone, step 3 never starts: ran_ holds 1 and 2 while the
  // version stays 1.
  Status s = migrate(*db_, numbered({1, 2, 3}, ran_, /*failing=*/2));
  EXPECT_FALSE(s.isOk());
  EXPECT_NE(s.message().find("migration 2"), std::string::npos) << s.message();
  EXPECT_EQ(ran_, (std::vector<int>{1, 2}));
  EXPECT_EQ(schemaVersion(*db_).value(), 1);
  EXPECT_TRUE(hasTable(*db_, "t1"));
  EXPECT_FALSE(hasTable(*db_, "t2")) << "the failed step's change was rolled back";

  reopen();
  ran_.clear();
  // Step 2 creates t2 again, which would fail if the table had survived the first attempt.
  ASSERT_TRUE(migrate(*db_, numbered({1, 2, 3}, ran_)).isOk());
  EXPECT_EQ(ran_, (std::vector<int>{2, 3}));
  EXPECT_EQ(schemaVersion(*db_).value(), 3);
}

TEST_F(Migrations, RefusesADatabaseNewerThanTheServer) {
  ASSERT_TRUE(migrate(*db_, numbered({1, 2}, ran_)).isOk());
  ran_.clear();
  Status s = migrate(*db_, numbered({1}, ran_));
  EXPECT_EQ(s.code(), Status::Code::kInvalidArgument);
  EXPECT_NE(s.message().find("newer"), std::string::npos) << s.message();
  EXPECT_TRUE(ran_.empty());
  // An empty list is older than version 2 as well, so it is refused too.
  EXPECT_FALSE(migrate(*db_, {}).isOk());
  EXPECT_EQ(schemaVersion(*db_).value(), 2);
}

TEST_F(Migrations, RefusesABadlyOrderedList) {
  // Descending, duplicate, zero and negative versions. The whole list must be checked before the
  // first step runs: in {1, 1} the first entry is fine by itself, yet ran_ has to stay empty.
  for (auto versions : {std::vector<int>{2, 1}, {1, 1}, {0}, {-1, 1}}) {
    EXPECT_EQ(migrate(*db_, numbered(versions, ran_)).code(), Status::Code::kInvalidArgument);
  }
  EXPECT_TRUE(ran_.empty());
}

TEST_F(Migrations, TheServersOwnListApplies) {
  ASSERT_TRUE(migrate(*db_, schemaMigrations()).isOk());
  int latest = schemaMigrations().empty() ? 0 : schemaMigrations().back().version;
  EXPECT_EQ(schemaVersion(*db_).value(), latest);
}

}  // namespace
}  // namespace corvexa::db
