// SessionRegistry: whether the session an ID or access token names ("sid")
// still lives, so a token stops working the moment its session is revoked
// (a password change or reset ends every other session) rather than when it
// expires.
//
// Each answer read from the database is kept for a short while, so a busy
// client costs one lookup per interval, not one per request. A revocation
// in this process forgets the user's answers at once; another process sees
// it within the interval. Safe from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "corvexa/model/status.h"
#include "corvexa/server/db/connection_pool.h"

namespace corvexa::server {

class SessionRegistry {
 public:
  // `pool` must outlive the registry.
  SessionRegistry(db::ConnectionPool& pool, int64_t keepMs);

  // Whether session `sessionId` of `userId` is live at `nowMs`; the
  // database's failure when it cannot be asked.
  Result<bool> isLive(std::string_view sessionId, std::string_view userId, int64_t nowMs);

  // Forgets every answer about `userId`'s sessions: call after revoking some.
  void forgetUser(std::string_view userId);

 private:
  struct Known {
    std::string userId;
    bool live;
    int64_t checkedAtMs;
  };

  db::ConnectionPool& pool_;
  const int64_t keepMs_;
  std::mutex mutex_;
  std::unordered_map<std::string, Known> known_;
};

}  // namespace corvexa::server
