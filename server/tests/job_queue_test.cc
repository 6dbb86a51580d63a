// Background jobs in the database: the queue's rules on one connection, and
// two runners with connections of their own (as two processes have) sharing
// one queue, where every job runs exactly once.
#include "corvexa/server/jobs/job_queue.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

#include "corvexa/server/db/migrations.h"
#include "corvexa/server/jobs/job_runner.h"
#include "test_database.h"
#include "test_server.h"

namespace corvexa::server::testing {
namespace {

// Checks claiming, finishing and failing of jobs at times the tests pick, then lets two job
// runners with separate connection pools share one database. The fixture makes a database file in
// a temporary directory and migrates it; db_ is the connection behind the queue and the direct
// looks into the jobs table. In the first two tests time is a plain argument in milliseconds, so
// leases and retry delays pass without sleeping. The last test uses the system clock and real
// threads.
class JobQueueTest : public ::testing::Test {
 protected:
  JobQueueTest() : database_(dir_.path() / "jobs.db"), db_(database_.open()) {
    Status s = db::migrate(*db_, db::schemaMigrations());
    EXPECT_TRUE(s.isOk()) << s.message();
  }
  // Reads the row past the queue's own calls. An unknown id gives an empty string, because the
  // callback never runs.
  std::string stateOf(const std::string& id) {
    std::string state;
    db::forEachRow(*db_, "SELECT state FROM jobs WHERE id = ?1", {id},
                   [&](db::Statement& row) { state = row.getText(0); });
    return state;
  }

  // The order matters: each member is built from the one before it, and destruction runs
  // backwards, so the connection goes first and the directory last.
  TempDir dir_;
  TestDatabase database_;
  std::unique_ptr<db::Connection> db_;
};

TEST_F(JobQueueTest, ClaimsTheOldestReadyJobOnceAndHonoursLeases) {
  JobQueue queue(*db_);
  std::string first = queue.enqueue("copy", R"({"n":1})", 1000).value();
  std::string second = queue.enqueue("copy", R"({"n":2})", 2000).value();
  // The fourth argument is the earliest time to run: the claims at 3000 and 14000 must pass this
  // job over, the one at 60000 gets it.
  std::string later = queue.enqueue("copy", "{}", 2000, 50000).value();

  auto a = queue.claim("worker-a", 3000, 10000).value();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->id, first);
  EXPECT_EQ(a->payload, R"({"n":1})");
  EXPECT_EQ(a->attempts, 1);
  auto b = queue.claim("worker-b", 3000, 10000).value();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->id, second);
  EXPECT_FALSE(queue.claim("worker-c", 3000, 10000).value()) << "the third is not ready yet";

  EXPECT_FALSE(queue.finish(*a, "worker-b", 4000).value()) << "only its holder finishes a job";
  EXPECT_TRUE(queue.finish(*a, "worker-a", 4000).value());
  EXPECT_EQ(stateOf(first), "done");

  // worker-b's lease ends at 13000: it is taken to have died.
  auto again = queue.claim("worker-c", 14000, 10000).value();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->id, second);
  EXPECT_EQ(again->attempts, 2);
  EXPECT_FALSE(queue.finish(*b, "worker-b", 15000).value()) << "its lease was lost";
  EXPECT_TRUE(queue.finish(*again, "worker-c", 15000).value());

  auto third = queue.claim("worker-a", 60000, 10000).value();
  ASSERT_TRUE(third);
  EXPECT_EQ(third->id, later);
}

TEST_F(JobQueueTest, AFailedJobIsRetriedThenGivenUp) {
  JobQueue queue(*db_);
  std::string id = queue.enqueue("send", "{}", 0).value();
  int64_t now = 1000;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    auto job = queue.claim("w", now, 10000).value();
    ASSERT_TRUE(job) << "attempt " << attempt;
    EXPECT_EQ(job->attempts, attempt);
    EXPECT_FALSE(queue.claim("w", now, 10000).value()) << "held while it runs";
    // With now = 1000 the retry is due at 1500: the claim at 1100 finds nothing, the next round at
    // 1600 does. The last argument, 3, is the attempt limit, so the third failure leaves the job
    // failed.
    EXPECT_TRUE(queue.fail(*job, "w", "mail server away", now, 500, 3).value());
    EXPECT_FALSE(queue.claim("w", now + 100, 10000).value()) << "not before the retry time";
    now += 600;
  }
  EXPECT_EQ(stateOf(id), "failed");
  EXPECT_FALSE(queue.claim("w", now + 100000, 10000).value());
  EXPECT_EQ(
      db::queryInt(*db_, "SELECT COUNT(*) FROM jobs WHERE error = 'mail server away'").value(), 1);
}

TEST_F(JobQueueTest, TwoRunnersOnOneDatabaseRunEveryJobExactlyOnce) {
  constexpr int kJobs = 60;
  JobQueue queue(*db_);
  for (int i = 0; i < kJobs; ++i) {
    ASSERT_TRUE(queue.enqueue("migrate-domain", "{}", systemNowMs()).isOk());
  }
  ASSERT_TRUE(queue.enqueue("unknown-here", "{}", systemNowMs()).isOk());

  std::mutex mutex;
  std::map<std::string, std::vector<std::string>> ranBy;  // job id -> runners
  auto opener = [this]() -> Result<std::unique_ptr<db::Connection>> { return database_.open(); };
  db::ConnectionPool poolA(opener, 2), poolB(opener, 2);
  JobRunnerOptions options{.pollInterval = std::chrono::milliseconds(5)};
  JobRunner a(poolA, systemNowMs, options), b(poolB, systemNowMs, options);
  // Handlers run on the runners' threads, so the mutex guards ranBy. The sleep is outside the
  // lock, which lets jobs of both runners overlap.
  for (JobRunner* runner : {&a, &b}) {
    runner->handle("migrate-domain", [&, runner](db::Connection&, const Job& job) {
      {
        std::lock_guard lock(mutex);
        ranBy[job.id].push_back(runner->workerId());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return Status::ok();
    });
  }
  a.start();
  b.start();
  // The deadline turns a stuck queue into a failed check instead of a hang. The loop waits for 60
  // jobs, not 61, as the unknown kind is never done.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (db::queryInt(*db_, "SELECT COUNT(*) FROM jobs WHERE state = 'done'").value() < kJobs &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Both runners must have stopped before ranBy is read without the mutex.
  a.stop();
  b.stop();

  ASSERT_EQ(ranBy.size(), static_cast<size_t>(kJobs));
  for (const auto& [id, runners] : ranBy) EXPECT_EQ(runners.size(), 1u) << id << " ran twice";
  EXPECT_EQ(db::queryInt(*db_, "SELECT COUNT(*) FROM jobs WHERE state = 'done'").value(), kJobs);
  EXPECT_EQ(db::queryInt(*db_,
                         "SELECT COUNT(*) FROM jobs WHERE kind = 'unknown-here' "
                         "AND state = 'queued' AND attempts = 0")
                .value(),
            1)
      << "a kind no runner here knows waits for a process that does";
}

}  // namespace
}  // namespace corvexa::server::testing
