/*
 * Formats a range of request targets with AccessLog::format and compares the whole line, so that
 * dropped queries, masked path parts and escaped characters are all pinned down.
 */
#include "corvexa/server/http/access_log.h"

#include <gtest/gtest.h>

namespace corvexa::server {
namespace {

using namespace std::chrono;

TEST(AccessLog, OneLineWithoutQueryOrControlCharacters) {
  // Masking goes by the decoded path, while the line keeps the escapes as sent: %63 is "c" and
  // matches, but %43 is "C" and does not.
  system_clock::time_point t{milliseconds(1769850902123)};  // 2026-01-31T09:15:02.123Z
  struct Case {
    const char* target;
    const char* expectedPath;
  } cases[] = {
      {"/core/user", "/core/user"},
      {"/lo/reset?ticket=secret-ticket", "/lo/reset"},
      {"/core/kb-collab/join/secret-code", "/core/kb-collab/join/..."},
      {"/collaborate/secret-code", "/collaborate/..."},
      // The router decodes the path before it matches, so the log does too.
      {"/core/kb-collab/%6Aoin/secret-code", "/core/kb-collab/%6Aoin/..."},
      {"/core/%6bb-collab/join/secret-code", "/core/%6bb-collab/join/..."},
      {"/%63ollaborate/secret-code", "/%63ollaborate/..."},
      {"/%43ollaborate/secret-code", "/%43ollaborate/secret-code"},  // another path
      {"/collaborate/secret-code/", "/collaborate/..."},
      {"/collaborate/", "/collaborate/"},
      {"/collaborate/%zz-secret", "/collaborate/..."},
      {"/a\r\nforged 200", "/a\\x0d\\x0aforged\\x20200"},
      {"/quote\\", "/quote\\x5c"},
  };
  for (const auto& c : cases) {
    std::string line = AccessLog::format(t, "GET", c.target, 200, 184, microseconds(420));
    // The duration of 420 microseconds is printed in milliseconds, as 0.42ms.
    EXPECT_EQ(line,
              std::string("2026-01-31T09:15:02.123Z GET ") + c.expectedPath + " 200 184 0.42ms");
  }
  std::string longPath = "/" + std::string(5000, 'a');
  // A target of 5001 characters must come out below 700, so the line has to be cut.
  EXPECT_LT(AccessLog::format(t, "GET", longPath, 200, 0, {}).size(), 700u);
}

}  // namespace
}  // namespace corvexa::server
