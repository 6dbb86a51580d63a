/*
 * Tells whether a session is still live, remembering each answer for keepMs_ so that not every
 * check reaches the database. Positive and negative answers are both kept, and forgetUser drops
 * those of one user before their time.
 */
#include "corvexa/server/auth/session_registry.h"

#include "corvexa/server/auth/grant_store.h"

namespace corvexa::server {
namespace {

// Past this many answers the stale ones are dropped before another is kept.
constexpr size_t kMaxKnown = 100'000;

}  // namespace

SessionRegistry::SessionRegistry(db::ConnectionPool& pool, int64_t keepMs)
    : pool_(pool), keepMs_(keepMs) {}

Result<bool> SessionRegistry::isLive(std::string_view sessionId, std::string_view userId,
                                     int64_t nowMs) {
  if (sessionId.empty() || userId.empty()) return false;
  {
    std::lock_guard lock(mutex_);
    auto it = known_.find(std::string(sessionId));
    // With keepMs_ 5000, an answer from 10000 serves until 14999. One dated in the future, after
    // the clock was set back, counts as stale.
    if (it != known_.end() && nowMs - it->second.checkedAtMs < keepMs_ &&
        nowMs >= it->second.checkedAtMs) {
      return it->second.live && it->second.userId == userId;
    }
  }
  // The mutex is not held during the query, so a slow database does not block callers whose answer
  // is known.
  auto lease = pool_.acquire();
  if (!lease.isOk()) return lease.status();
  // The registry counts in milliseconds, while expires_at is compared in seconds.
  auto live = RefreshTokenStore(*lease.value()).isLive(sessionId, userId, nowMs / 1000);
  if (!live.isOk()) return live.status();
  std::lock_guard lock(mutex_);
  if (known_.size() >= kMaxKnown) {
    std::erase_if(known_, [&](const auto& entry) {
      return nowMs - entry.second.checkedAtMs >= keepMs_ || nowMs < entry.second.checkedAtMs;
    });
    // If dropping stale answers frees nothing, all are dropped; that costs only new queries.
    if (known_.size() >= kMaxKnown) known_.clear();
  }
  known_[std::string(sessionId)] = Known{std::string(userId), live.value(), nowMs};
  return live.value();
}

void SessionRegistry::forgetUser(std::string_view userId) {
  std::lock_guard lock(mutex_);
  std::erase_if(known_, [&](const auto& entry) { return entry.second.userId == userId; });
}

}  // namespace corvexa::server
