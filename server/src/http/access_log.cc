#include "corvexa/server/http/access_log.h"

#include <cstdio>
#include <ctime>

namespace corvexa::server {
namespace {

// The longest path written; the rest is cut, so one request cannot flood the
// log.
constexpr size_t kMaxPath = 512;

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

// Paths that carry a secret in their last segment (invitation codes): the
// log keeps the prefix and hides the rest.
constexpr std::string_view kSecretPrefixes[] = {"/core/kb-collab/join/", "/collaborate/"};

std::string_view withoutSecret(std::string_view path, bool& hidden) {
  hidden = false;
  for (std::string_view prefix : kSecretPrefixes) {
    if (path.size() > prefix.size() && path.substr(0, prefix.size()) == prefix) {
      hidden = true;
      return path.substr(0, prefix.size());
    }
  }
  return path;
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
  std::string line =
      format(std::chrono::system_clock::now(), method, target, status, bytes, elapsed);
  std::lock_guard lock(mutex_);
  sink_(line);
}

}  // namespace corvexa::server
