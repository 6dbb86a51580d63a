// RateLimiter: token buckets by key (a client address, an account). Each key
// may spend `burst` attempts at once and gets them back at `burst` per
// `period`; an attempt beyond that is refused with the seconds until the next
// one is allowed, for a 429 answer's Retry-After.
//
// The buckets live in this process's memory: with several server processes
// each one limits on its own. Safe from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace corvexa::server {

class RateLimiter {
 public:
  RateLimiter(uint64_t burst, int64_t periodMs);

  // Takes one attempt of `key` at `nowMs`: 0 when allowed, else the whole
  // seconds (at least 1) until the key has an attempt again, and nothing is
  // taken.
  int64_t take(std::string_view key, int64_t nowMs);
  // Gives back the attempt just taken for `key`, when a later check refused
  // the request after all.
  void giveBack(std::string_view key);

 private:
  struct Bucket {
    double tokens;
    int64_t atMs;
  };
  // Forgets buckets that have filled up again, which are the same as none.
  void sweep(int64_t nowMs);

  const double burst_;
  const double perMs_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
  size_t sweepAt_ = 4096;
};

}  // namespace corvexa::server
