/*
 * Runs queued background jobs on one worker thread. Each pass borrows a pooled connection, claims
 * a job under this worker's id, hands it to the handler stored for its kind, and then records it
 * as finished, failed or given back. The loop goes straight on while passes find jobs, and
 * otherwise sleeps until the poll interval ends or stop() wakes it. The handler map is read
 * without a lock, so handlers must be registered before start().
 */
#include "corvexa/server/jobs/job_runner.h"

#include <unistd.h>

#include <cstdio>

#include "corvexa/server/auth/crypto.h"

namespace corvexa::server {

JobRunner::JobRunner(db::ConnectionPool& pool, Clock clock, JobRunnerOptions options)
    : pool_(pool), clock_(std::move(clock)), options_(options) {
  // The last byte stays zero, so the name is terminated even if gethostname truncates it.
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  workerId_ = std::string(host) + ":" + std::to_string(::getpid()) + ":" + crypto::randomToken(6);
}

JobRunner::~JobRunner() { stop(); }

void JobRunner::handle(std::string kind, JobHandler handler) {
  handlers_[std::move(kind)] = std::move(handler);
}

void JobRunner::start() {
  if (handlers_.empty() || thread_.joinable()) return;
  // Jobs a dead process of this machine held are taken up at once.
  if (auto lease = pool_.acquire(); lease.isOk()) {
    // The colon is kept: "web1:812:x" gives "web1:", which is no prefix of an id from host
    // "web10".
    std::string host = workerId_.substr(0, workerId_.find(':') + 1);
    auto released = JobQueue(*lease.value()).releaseDeadHolders(host, clock_());
    if (!released.isOk()) {
      std::fprintf(stderr, "server: jobs: %s\n", released.status().message().c_str());
    }
  }
  stopping_ = false;
  thread_ = std::thread([this] { loop(); });
}

void JobRunner::stop() {
  {
    // Setting the flag under the mutex keeps loop() from missing the wake-up between its test and
    // its wait.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// True means a job was taken, even if it failed or was given back; false means none was claimed.
Result<bool> JobRunner::runOnce() {
  auto lease = pool_.acquire();
  if (!lease.isOk()) return lease.status();
  db::Connection& db = *lease.value();
  JobQueue queue(db);
  auto claimed = queue.claim(workerId_, clock_(), options_.leaseMs);
  if (!claimed.isOk()) return claimed.status();
  if (!claimed.value()) return false;
  const Job& job = *claimed.value();
  auto handler = handlers_.find(job.kind);
  if (handler == handlers_.end()) {
    // Another process (a newer one) may know this kind.
    auto given = queue.giveBack(job, workerId_, clock_(), options_.retryAfterMs);
    if (!given.isOk()) return given.status();
    return true;
  }
  Status s = handler->second(db, job);
  if (s.isOk()) {
    auto done = queue.finish(job, workerId_, clock_());
    if (!done.isOk()) return done.status();
    return true;
  }
  auto failed = queue.fail(job, workerId_, s.message(), clock_(), options_.retryAfterMs,
                           options_.maxAttempts);
  if (!failed.isOk()) return failed.status();
  return true;
}

void JobRunner::loop() {
  for (;;) {
    auto ran = runOnce();
    if (!ran.isOk()) {
      std::fprintf(stderr, "server: jobs: %s\n", ran.status().message().c_str());
    }
    std::unique_lock lock(mutex_);
    if (stopping_) return;
    // Straight on while there is work; otherwise wait for the next look.
    if (ran.isOk() && ran.value()) continue;
    // A failed pass also waits here, so a lasting database error is retried at the polling pace.
    wake_.wait_for(lock, options_.pollInterval, [this] { return stopping_; });
    if (stopping_) return;
  }
}

}  // namespace corvexa::server
