/*
 * Limits how often each key may act, using one token bucket per key that refills steadily up to
 * the burst size. Calls to take and giveBack are serialised by one mutex, and sweep runs inside
 * take with that mutex held.
 */
#include "corvexa/server/auth/rate_limiter.h"

#include <algorithm>
#include <cmath>

namespace corvexa::server {

RateLimiter::RateLimiter(uint64_t burst, int64_t periodMs)
    : burst_(static_cast<double>(std::max<uint64_t>(burst, 1))),
      perMs_(burst_ / static_cast<double>(std::max<int64_t>(periodMs, 1))) {}

int64_t RateLimiter::take(std::string_view key, int64_t nowMs) {
  std::lock_guard lock(mutex_);
  if (buckets_.size() >= sweepAt_) sweep(nowMs);
  auto [it, fresh] = buckets_.try_emplace(std::string(key), Bucket{burst_, nowMs});
  Bucket& b = it->second;
  // A clock that went backwards adds nothing, and atMs stays where it was.
  if (!fresh && nowMs > b.atMs) {
    b.tokens = std::min(burst_, b.tokens + static_cast<double>(nowMs - b.atMs) * perMs_);
    b.atMs = nowMs;
  }
  if (b.tokens >= 1.0) {
    b.tokens -= 1.0;
    return 0;
  }
  double waitMs = (1.0 - b.tokens) / perMs_;
  // Rounds up to whole seconds: at that rate a bucket holding 0.75 tokens lacks 1500 ms, so the
  // answer is 2.
  return std::max<int64_t>(1, static_cast<int64_t>(std::ceil(waitMs / 1000.0)));
}

void RateLimiter::giveBack(std::string_view key) {
  std::lock_guard lock(mutex_);
  auto it = buckets_.find(std::string(key));
  if (it != buckets_.end()) it->second.tokens = std::min(burst_, it->second.tokens + 1.0);
}

void RateLimiter::sweep(int64_t nowMs) {
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    double refilled = it->second.tokens + static_cast<double>(nowMs - it->second.atMs) * perMs_;
    // A full bucket equals the one a new key would get, so dropping it changes no answer.
    it = refilled >= burst_ ? buckets_.erase(it) : std::next(it);
  }
  // Many keys all still spending: look again only once as many more came.
  sweepAt_ = std::max<size_t>(4096, buckets_.size() * 2);
}

}  // namespace corvexa::server
