#include "corvexa/server/web/web_client.h"

#include <gtest/gtest.h>

namespace corvexa::server {
namespace {

TEST(WebClient, ContentTypesByExtension) {
  struct Case {
    const char* name;
    const char* type;
  } cases[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"index-4f2a.js", "text/javascript"},
      {"worker.mjs", "text/javascript"},
      {"index.CSS", "text/css"},
      {"engine.wasm", "application/wasm"},
      {"logo.svg", "image/svg+xml"},
      {"icon.png", "image/png"},
      {"favicon.ico", "image/x-icon"},
      {"inter.woff2", "font/woff2"},
      {"manifest.json", "application/json"},
      {"README", "application/octet-stream"},
      {"archive.tar.unknown", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(WebClient::contentTypeFor(c.name), c.type) << c.name;
}

}  // namespace
}  // namespace corvexa::server
