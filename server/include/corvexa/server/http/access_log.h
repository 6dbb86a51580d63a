// AccessLog: one line per answered request, for the operator.
//
//   2026-01-31T09:15:02.123Z GET /core/user 200 184 0.42ms
//
// The line holds the time (UTC), the method, the path without its query, the
// status, the body bytes sent and the time taken. It never holds header
// fields, the query or a body: tokens, passwords and reset tickets travel
// there. Control characters in the path are escaped so a request cannot forge
// a second line.
//
// Thread-safe: lines from different threads never interleave.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace corvexa::server {

class AccessLog {
 public:
  // Where finished lines go (without the final newline).
  using Sink = std::function<void(std::string_view line)>;

  // A null sink writes the lines to stderr.
  explicit AccessLog(Sink sink = nullptr);

  void record(std::string_view method, std::string_view target, int status, uint64_t bytes,
              std::chrono::steady_clock::duration elapsed);

  // The line that record() writes, with `now` as the time; for tests.
  static std::string format(std::chrono::system_clock::time_point now, std::string_view method,
                            std::string_view target, int status, uint64_t bytes,
                            std::chrono::steady_clock::duration elapsed);

 private:
  std::mutex mutex_;
  Sink sink_;
};

}  // namespace corvexa::server
