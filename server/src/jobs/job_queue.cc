/*
 * Keeps a job queue in the jobs table, shared by workers through the database. claim moves a due
 * job from queued to running under a named holder and a time-limited lease; finish, fail and
 * giveBack then end that hold, and releaseDeadHolders does so for workers whose process is gone.
 * Each of these updates matches on holder and running state, so a worker whose job has passed to
 * another holder changes nothing.
 */
#include "corvexa/server/jobs/job_queue.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "corvexa/server/app/app_context.h"
#include "corvexa/server/auth/crypto.h"
#include "corvexa/server/db/connection_pool.h"

namespace corvexa::server {

Result<std::string> JobQueue::enqueue(std::string_view kind, std::string_view payload,
                                      int64_t nowMs, int64_t runAfterMs) {
  auto st = db::prepare(db_,
                        "INSERT INTO jobs (id, kind, payload, state, run_after, attempts,"
                        " created_at, updated_at) VALUES (?1, ?2, ?3, 'queued', ?4, 0, ?5, ?5)");
  if (!st.isOk()) return st.status();
  std::string id = crypto::newUuid();
  st.value()->bindText(1, id).bindText(2, kind).bindText(3, payload);
  // A runAfterMs of zero or less means the job is due at once. Parameter 5 fills both created_at
  // and updated_at.
  st.value()->bindInt(4, runAfterMs > 0 ? runAfterMs : nowMs).bindText(5, isoTime(nowMs));
  Status s = db::run(*st.value());
  if (!s.isOk()) return s;
  return id;
}

// Besides due queued jobs, this takes running ones whose lease has run out, which is how work of a
// vanished worker comes back. Attempts are counted here, at the start, so a run that never reports
// back still counts. A job that outlasts leaseMs can be claimed by someone else.
Result<std::optional<Job>> JobQueue::claim(std::string_view worker, int64_t nowMs,
                                           int64_t leaseMs) {
  // One statement, so the pick and the mark are one atomic step with no
  // transaction held open around it.
  std::string sql =
      "UPDATE jobs SET state = 'running', locked_by = ?2, locked_until = ?3,"
      " attempts = attempts + 1, updated_at = ?4"
      " WHERE id = (SELECT id FROM jobs"
      "   WHERE (state = 'queued' AND run_after <= ?1)"
      "      OR (state = 'running' AND locked_until < ?1)"
      "   ORDER BY run_after, id LIMIT 1" +
      std::string(db_.dialect().claimRowSuffix()) +
      ")"
      " RETURNING id, kind, payload, attempts";
  auto st = db::prepare(db_, sql);
  if (!st.isOk()) return st.status();
  st.value()->bindInt(1, nowMs).bindText(2, worker).bindInt(3, nowMs + leaseMs);
  st.value()->bindText(4, isoTime(nowMs));
  auto row = st.value()->step();
  if (!row.isOk()) return row.status();
  // No due job is a normal outcome, given as an empty optional and not as an error.
  if (!row.value()) return std::optional<Job>();
  db::Statement& r = *st.value();
  // The columns are copied out before the statement is run to its end, since the row is current
  // only until then.
  Job job{r.getText(0), r.getText(1), r.getText(2), static_cast<int>(r.getInt(3))};
  Status done = db::run(r);  // finishes the statement
  if (!done.isOk()) return done;
  return std::optional<Job>(std::move(job));
}

Result<bool> JobQueue::finish(const Job& job, std::string_view worker, int64_t nowMs) {
  auto st = db::prepare(db_,
                        "UPDATE jobs SET state = 'done', locked_by = NULL, locked_until = NULL,"
                        " updated_at = ?3 WHERE id = ?1 AND locked_by = ?2 AND state = 'running'");
  if (!st.isOk()) return st.status();
  st.value()->bindText(1, job.id).bindText(2, worker).bindText(3, isoTime(nowMs));
  return db::runChanged(*st.value());
}

// Taking back the attempt that claim added makes this run free: a first claim raises attempts from
// 0 to 1, and this returns it to 0. The result is false when the worker no longer holds the job.
Result<bool> JobQueue::giveBack(const Job& job, std::string_view worker, int64_t nowMs,
                                int64_t retryAfterMs) {
  auto st = db::prepare(db_,
                        "UPDATE jobs SET state = 'queued', run_after = ?3, attempts = attempts - 1,"
                        " locked_by = NULL, locked_until = NULL, updated_at = ?4"
                        " WHERE id = ?1 AND locked_by = ?2 AND state = 'running'");
  if (!st.isOk()) return st.status();
  st.value()->bindText(1, job.id).bindText(2, worker).bindInt(3, nowMs + retryAfterMs);
  st.value()->bindText(4, isoTime(nowMs));
  return db::runChanged(*st.value());
}

// Expects holder names made of workerPrefix followed by a process id. The prefix must cover only
// workers on this machine, because a process id means nothing elsewhere.
Result<int> JobQueue::releaseDeadHolders(std::string_view workerPrefix, int64_t nowMs) {
  std::vector<std::pair<std::string, std::string>> dead;  // id, holder
  Status s = db::forEachRow(db_, "SELECT id, locked_by FROM jobs WHERE state = 'running'", {},
                            [&](db::Statement& r) {
                              std::string holder = r.getText(1);
                              if (holder.compare(0, workerPrefix.size(), workerPrefix) != 0) return;
                              std::string rest = holder.substr(workerPrefix.size());
                              long pid = std::strtol(rest.c_str(), nullptr, 10);
                              if (pid <= 0 || pid == ::getpid()) return;
                              // Signal 0 delivers nothing and only tests whether the process
                              // exists. Only ESRCH proves it gone; EPERM, for instance, means it
                              // is alive under another user.
                              if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
                                dead.emplace_back(r.getText(0), holder);
                              }
                            });
  if (!s.isOk()) return s;
  int released = 0;
  // Updates start after the query has ended. Each one checks the holder again, so a job claimed by
  // another worker in the meantime is left alone and not counted. An error here ends the loop, but
  // jobs already released stay released.
  for (const auto& [id, holder] : dead) {
    auto st =
        db::prepare(db_,
                    "UPDATE jobs SET state = 'queued', run_after = ?3, attempts = attempts - 1,"
                    " locked_by = NULL, locked_until = NULL, updated_at = ?4"
                    " WHERE id = ?1 AND locked_by = ?2 AND state = 'running'");
    if (!st.isOk()) return st.status();
    st.value()->bindText(1, id).bindText(2, holder).bindInt(3, nowMs).bindText(4, isoTime(nowMs));
    auto changed = db::runChanged(*st.value());
    if (!changed.isOk()) return changed.status();
    released += changed.value() ? 1 : 0;
  }
  return released;
}

Result<bool> JobQueue::fail(const Job& job, std::string_view worker, std::string_view error,
                            int64_t nowMs, int64_t retryAfterMs, int maxAttempts) {
  // job.attempts already includes the current run. With maxAttempts 3, the runs numbered 1 and 2
  // go back to queued and the third ends as failed. run_after is written in either case but
  // matters only for queued, as claim does not pick failed jobs.
  bool last = job.attempts >= maxAttempts;
  auto st = db::prepare(db_,
                        "UPDATE jobs SET state = ?3, run_after = ?4, error = ?5,"
                        " locked_by = NULL, locked_until = NULL, updated_at = ?6"
                        " WHERE id = ?1 AND locked_by = ?2 AND state = 'running'");
  if (!st.isOk()) return st.status();
  st.value()->bindText(1, job.id).bindText(2, worker).bindText(3, last ? "failed" : "queued");
  st.value()->bindInt(4, nowMs + retryAfterMs).bindText(5, error).bindText(6, isoTime(nowMs));
  return db::runChanged(*st.value());
}

}  // namespace corvexa::server
