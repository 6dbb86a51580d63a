// Scheduler: timers and the current time, as the engine sees them.
//
// The engine never reads a clock or starts a timer on its own: everything goes
// through this interface, so the page gives it JavaScript timers and
// Date.now(), and tests give it VirtualScheduler, where quiet periods and polls
// run instantly and in a fixed order.
//
// Single-threaded, like the page the engine runs in. Callbacks always run
// later, from the scheduler's own loop, never inside setTimeout().
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace corvexa::engine {

class Scheduler {
 public:
  using TimerId = uint64_t;
  using Task = std::function<void()>;

  virtual ~Scheduler() = default;

  // Runs `task` once after `delayMs` milliseconds (0: on the next turn of the
  // event loop). Returns an id for clearTimeout(); never 0.
  virtual TimerId setTimeout(Task task, int64_t delayMs) = 0;

  // Cancels a timer that has not run yet; unknown or finished ids are ignored.
  virtual void clearTimeout(TimerId id) = 0;

  // Milliseconds since 1970-01-01 UTC.
  virtual int64_t now() const = 0;
};

// Virtual time for tests: nothing runs until advance() or runPending() moves
// the clock. Timers due at the same time run in the order they were set.
class VirtualScheduler : public Scheduler {
 public:
  explicit VirtualScheduler(int64_t startMs = 1700000000000) : now_(startMs) {}

  TimerId setTimeout(Task task, int64_t delayMs) override;
  void clearTimeout(TimerId id) override;
  int64_t now() const override { return now_; }

  // Moves the clock forward by `ms`, running every timer that falls due, in
  // order of due time, including timers set by those timers.
  void advance(int64_t ms);
  // Runs what is due now (zero-delay timers), without moving the clock.
  void runPending() { advance(0); }
  size_t pendingCount() const { return timers_.size(); }

 private:
  int64_t now_;
  TimerId nextId_ = 1;
  // (due time, id) keeps equal due times in the order they were set.
  std::map<std::pair<int64_t, TimerId>, Task> timers_;
};

}  // namespace corvexa::engine
