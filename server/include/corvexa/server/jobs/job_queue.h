// JobQueue: background work kept in the database (table `jobs`), so any
// server process of one database can take it, and a job taken by one is
// never run by another at the same time.
//
// A job is claimed by one statement that picks the oldest ready row and
// marks it running under the claimer's name until a lease ends. On
// PostgreSQL the pick skips rows another process holds locked (FOR UPDATE
// SKIP LOCKED), so claimers never wait on each other; on SQLite the single
// writer gives the same. A job whose process died keeps its row "running"
// until the lease ends, then it is ready again.
//
// Stateless: every call works on the connection it is given (one thread at a
// time, like the connection).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvexa/model/status.h"
#include "corvexa/server/db/connection.h"

namespace corvexa::server {

struct Job {
  std::string id;
  std::string kind;     // what to do: the name a handler is registered under
  std::string payload;  // JSON text for the handler
  int attempts = 0;     // including the current one
};

class JobQueue {
 public:
  explicit JobQueue(db::Connection& connection) : db_(connection) {}

  // Adds a job ready from `runAfterMs` (ms since 1970). The new job's id.
  Result<std::string> enqueue(std::string_view kind, std::string_view payload, int64_t nowMs,
                              int64_t runAfterMs = 0);

  // Takes the oldest job ready at `nowMs` for `worker` until
  // `nowMs + leaseMs`; nothing when none is ready.
  Result<std::optional<Job>> claim(std::string_view worker, int64_t nowMs, int64_t leaseMs);

  // Marks `job` done. false when `worker` no longer holds it (its lease
  // ended and another took it).
  Result<bool> finish(const Job& job, std::string_view worker, int64_t nowMs);

  // Gives `job` back untouched, as if never claimed (this process cannot run
  // its kind), ready again after `retryAfterMs`.
  Result<bool> giveBack(const Job& job, std::string_view worker, int64_t nowMs,
                        int64_t retryAfterMs);

  // Makes the running jobs of processes on this machine that have died
  // (`workerPrefix` is "host:"; the process id follows it in the holder's
  // name) ready again at once, instead of after their lease: a restarted
  // server takes up its own unfinished jobs straight away. The number made
  // ready.
  Result<int> releaseDeadHolders(std::string_view workerPrefix, int64_t nowMs);

  // Gives `job` back after a failure: ready again after `retryAfterMs`, or
  // failed for good with `error` once it has had `maxAttempts`.
  Result<bool> fail(const Job& job, std::string_view worker, std::string_view error, int64_t nowMs,
                    int64_t retryAfterMs, int maxAttempts);

 private:
  db::Connection& db_;
};

}  // namespace corvexa::server
