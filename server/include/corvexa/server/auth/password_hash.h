// Password hashes: Argon2id through libsodium's crypto_pwhash_str with its
// interactive limits (64 MiB, two passes), stored as the self-describing
// "$argon2id$v=19$m=…" text, which carries its own salt and parameters.
//
// Each call takes about a tenth of a second and 64 MiB of memory by design.
// Request handlers hash through a PasswordHasher, whose few threads of its
// own bound how many hashes run at once, so a flood of sign-ins cannot take
// the request workers or the processor from every other request. The free
// functions are safe from any thread after crypto::initCrypto().
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "corvexa/model/status.h"

namespace corvexa::server {

// The stored form of `password`. Fails with kUnavailable when the memory for
// the hash cannot be had.
Result<std::string> hashPassword(std::string_view password);

// True when `password` matches `storedHash`; false for any other password and
// for a stored text that is not a hash.
bool verifyPassword(std::string_view storedHash, std::string_view password);

// Spends the time of one verification without a stored hash, so that a
// sign-in with an unknown address takes as long as one with a wrong
// password.
void verifyNothing(std::string_view password);

// A bounded pool for password hashing: `threads` threads, running at a lower
// scheduling priority than the request workers, and room for `waiting`
// hashes more. A call beyond that is refused at once (isBusy()) instead of
// queueing without bound: the caller answers 429 and the client tries again.
// Each call blocks its caller until its hash is done. Safe from any thread.
class PasswordHasher {
 public:
  PasswordHasher(int threads, size_t waiting);
  ~PasswordHasher();  // finishes the hashes taken, then joins the threads
  PasswordHasher(const PasswordHasher&) = delete;
  PasswordHasher& operator=(const PasswordHasher&) = delete;

  // hashPassword() on the pool.
  Result<std::string> hash(std::string_view password);
  // verifyPassword() on the pool: whether the password matches.
  Result<bool> verify(std::string_view storedHash, std::string_view password);
  // verifyNothing() on the pool.
  Status verifyNothing(std::string_view password);

  // Whether `status` is the refusal of a full pool.
  static bool isBusy(const Status& status);
  // The seconds a refused client is told to wait (Retry-After).
  static constexpr int kRetryAfterSeconds = 1;

 private:
  // Runs `job` on a pool thread and waits for it; the refusal when full.
  Status run(std::function<void()> job);
  void work();

  const size_t capacity_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  size_t taken_ = 0;  // queued or running
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace corvexa::server
