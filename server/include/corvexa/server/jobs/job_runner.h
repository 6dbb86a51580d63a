// JobRunner: the thread of one server process that takes jobs from the
// JobQueue and runs the handler registered for each job's kind.
//
// Every process of one database runs one; they share the work through the
// queue, and a job is run by one of them at a time. A handler that fails
// gives its job back to be retried later, until it has had its attempts;
// a kind this process has no handler for is given back for another process
// (a newer one) to take.
//
// handle() is called before start(); start() and stop() from the thread that
// owns the runner. The pool and the clock must outlive it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "corvexa/server/app/app_context.h"
#include "corvexa/server/db/connection_pool.h"
#include "corvexa/server/jobs/job_queue.h"

namespace corvexa::server {

struct JobRunnerOptions {
  // How often an idle runner looks for ready jobs.
  std::chrono::milliseconds pollInterval{1000};
  // How long a claimed job stays this process's: past it, another process
  // may take the job again (this one is taken to have died).
  int64_t leaseMs = 10 * 60 * 1000;
  int maxAttempts = 3;
  int64_t retryAfterMs = 60 * 1000;
};

// Does the work of `job` on `connection`; a failed status gives the job back.
using JobHandler = std::function<Status(db::Connection& connection, const Job& job)>;

class JobRunner {
 public:
  JobRunner(db::ConnectionPool& pool, Clock clock, JobRunnerOptions options);
  ~JobRunner();  // stops
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  void handle(std::string kind, JobHandler handler);

  // Starts the polling thread; nothing when no handler is registered.
  void start();
  // Stops it after the job in hand, if any.
  void stop();

  // Claims and runs one ready job on the calling thread. true when there was
  // one; fails with the database's status.
  Result<bool> runOnce();

  // This process's name in the jobs it holds: host, process id and a random
  // part.
  const std::string& workerId() const { return workerId_; }

 private:
  void loop();

  db::ConnectionPool& pool_;
  Clock clock_;
  JobRunnerOptions options_;
  std::string workerId_;
  std::map<std::string, JobHandler> handlers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace corvexa::server
