/*
 * Covers two pure functions behind the client's pages: the one that turns a request address into a
 * decoded path, and the one that builds the content security policy from the configuration. A last
 * test pins values that come from the build settings.
 */
#include <gtest/gtest.h>

#include "corvexa/shell/scheme/request_path.h"
#include "corvexa/shell/scheme/security_policy.h"

namespace corvexa::shell {
namespace {

// Query and fragment are dropped and escapes decoded: `/assets/a%20b.js?v=1#top` gives `/assets/a
// b.js`. An address without a path gives `/`. A cut-off escape, one with non-hex digits, and
// `%00`, which would end a C string early, are refused.
TEST(RequestPath, DecodesThePathOnly) {
  struct Case {
    const char* uri;
    const char* path;  // null: refused
  } cases[] = {
      {"corvexa-app://localhost", "/"},
      {"corvexa-app://localhost/", "/"},
      {"corvexa-app://localhost/index.html", "/index.html"},
      {"corvexa-app://localhost/assets/a%20b.js?v=1#top", "/assets/a b.js"},
      {"corvexa-app://localhost/%E2%9C%93/library", "/\xE2\x9C\x93/library"},
      {"corvexa-app://localhost/x?next=%2Fa", "/x"},
      {"corvexa-app://localhost/bad%2", nullptr},
      {"corvexa-app://localhost/bad%zz", nullptr},
      {"corvexa-app://localhost/nul%00.html", nullptr},
  };
  for (const Case& c : cases) {
    std::optional<std::string> path = requestPath(c.uri);
    if (!c.path) {
      EXPECT_FALSE(path) << c.uri;
    } else {
      // Stops the test here, since the next line would read an empty optional.
      ASSERT_TRUE(path) << c.uri;
      EXPECT_EQ(*path, c.path) << c.uri;
    }
  }
}

// The server origin must appear under media, img and connect, and the embed origins under both
// script and frame. The whole string is compared, so order and spacing count as well.
TEST(SecurityPolicy, DirectivesInOrderWithTheConfiguredHosts) {
  ShellConfig config;
  config.serverOrigin = "http://127.0.0.1:8080";
  config.styleHosts = {"https://fonts.example"};
  config.fontHosts = {"https://fontfiles.example"};
  config.embedOrigins = {"https://embed-a.example", "https://embed-b.example"};
  config.connectHosts = {"https://*.corvexa.example", "https://releases.example"};
  EXPECT_EQ(contentSecurityPolicy(config),
            "default-src 'self'; "
            "style-src 'self' 'unsafe-inline' https://fonts.example; "
            "media-src 'self' https: data: blob: http://127.0.0.1:8080; "
            "img-src 'self' https: data: blob: http://127.0.0.1:8080; "
            "script-src 'self' 'wasm-unsafe-eval' https://embed-a.example https://embed-b.example; "
            "frame-src 'self' https://embed-a.example https://embed-b.example; "
            "connect-src 'self' ipc: http://127.0.0.1:8080 https://*.corvexa.example "
            "https://releases.example; "
            "font-src 'self' https://fontfiles.example; "
            "worker-src 'self' blob:");
}

TEST(SecurityPolicy, BuildSettingsListThirteenEmbedOrigins) {
  ShellConfig config = ShellConfig::fromBuildSettings();
  EXPECT_EQ(config.embedOrigins.size(), 13u);
  // The endpoint has to follow the core API address, whatever the build sets that to.
  EXPECT_EQ(config.updaterEndpoint, config.coreApiUrl + "/app-versions/vantrel");
  // Raising the version setting means changing this value and the one expected in
  // startup_ui_test.cc.
  EXPECT_EQ(config.version, "0.1.12");
}

}  // namespace
}  // namespace corvexa::shell
