/*
 * Keeps timers keyed by due time and then id, on a clock that moves when advance is called, so
 * tasks due together run in the order they were set.
 */
#include "corvexa/engine/platform/scheduler.h"

namespace corvexa::engine {

Scheduler::TimerId VirtualScheduler::setTimeout(Task task, int64_t delayMs) {
  TimerId id = nextId_++;
  timers_.emplace(std::make_pair(now_ + (delayMs < 0 ? 0 : delayMs), id), std::move(task));
  return id;
}

void VirtualScheduler::clearTimeout(TimerId id) {
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->first.second == id) {
      timers_.erase(it);
      return;
    }
  }
}

void VirtualScheduler::advance(int64_t ms) {
  const int64_t target = now_ + ms;
  while (!timers_.empty() && timers_.begin()->first.first <= target) {
    auto it = timers_.begin();
    now_ = it->first.first;
    Task task = std::move(it->second);
    // Erased before the task runs, so the task may set or clear timers itself.
    timers_.erase(it);
    task();
  }
  now_ = target;
}

}  // namespace corvexa::engine
