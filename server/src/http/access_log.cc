#include "corvexa/server/http/access_log.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "corvexa/model/encoding/percent_encoding.h"

namespace corvexa::server {
namespace {

// The longest path written; the rest is cut, so one request cannot flood the
// log.
constexpr size_t kMaxPath = 512;

// A space becomes \x20, which keeps the fields separable at blanks; a backslash is escaped too, so
// an escape can be told from literal text. `max` counts input bytes: 512 of them may grow to 2048
// in the log. Bytes from 0x80 up pass unchanged.
void appendSafe(std::string& out, std::string_view text, size_t max) {
  for (size_t i = 0; i < text.size() && i < max; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f || c == '\\' || c == ' ') {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  if (text.size() > max) out += "...";
}

// Paths that carry a secret after these segments (invitation codes): the log
// keeps the prefix and hides the rest. Segments are compared decoded, as
// the router matches them, so an encoded letter does not slip past.
const std::vector<std::vector<std::string_view>> kSecretPrefixes = {{"core", "kb-collab", "join"},
                                                                    {"collaborate"}};

// Where the secret starts in `path` when it is one of those paths: the
// number of bytes of the raw path to keep (its prefix, as sent), or npos.
size_t secretStart(std::string_view path) {
  for (const auto& prefix : kSecretPrefixes) {
    size_t at = 0;  // the '/' before the next segment
    size_t matched = 0;
    while (matched < prefix.size() && at < path.size() && path[at] == '/') {
      size_t end = path.find('/', at + 1);
      std::string_view raw =
          path.substr(at + 1, end == std::string_view::npos ? end : end - at - 1);
      auto decoded = percentDecode(raw);
      if (!decoded || *decoded != prefix[matched]) break;
      ++matched;
      at = end == std::string_view::npos ? path.size() : end;
    }
    if (matched == prefix.size() && at + 1 < path.size()) return at + 1;
  }
  return std::string_view::npos;
}

std::string_view withoutSecret(std::string_view path, bool& hidden) {
  size_t keep = secretStart(path);
  hidden = keep != std::string_view::npos;
  return hidden ? path.substr(0, keep) : path;
}

}  // namespace

AccessLog::AccessLog(Sink sink) : sink_(std::move(sink)) {
  if (!sink_) {
    sink_ = [](std::string_view line) {
      std::string text(line);
      text.push_back('\n');
      std::fwrite(text.data(), 1, text.size(), stderr);
    };
  }
}

std::string AccessLog::format(std::chrono::system_clock::time_point now, std::string_view method,
                              std::string_view target, int status, uint64_t bytes,
                              std::chrono::steady_clock::duration elapsed) {
  using namespace std::chrono;
  auto sinceEpoch = now.time_since_epoch();
  std::time_t seconds =
      static_cast<std::time_t>(duration_cast<std::chrono::seconds>(sinceEpoch).count());
  int millis = static_cast<int>(duration_cast<milliseconds>(sinceEpoch).count() % 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);

  std::string line = stamp;
  line.push_back(' ');
  appendSafe(line, method, 16);
  line.push_back(' ');
  bool hidden = false;
  appendSafe(line, withoutSecret(target.substr(0, target.find('?')), hidden), kMaxPath);
  if (hidden) line += "...";
  char tail[64];
  double ms = duration<double, std::milli>(elapsed).count();
  std::snprintf(tail, sizeof tail, " %d %llu %.2fms", status,
                static_cast<unsigned long long>(bytes), ms);
  line += tail;
  return line;
}

void AccessLog::record(std::string_view method, std::string_view target, int status, uint64_t bytes,
                       std::chrono::steady_clock::duration elapsed) {
  // The line is built before the lock is taken, so threads wait for one another only around the
  // sink.
  std::string line =
      format(std::chrono::system_clock::now(), method, target, status, bytes, elapsed);
  std::lock_guard lock(mutex_);
  sink_(line);
}

}  // namespace corvexa::server
