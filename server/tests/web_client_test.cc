/*
 * Checks two functions of WebClient without starting a server: the content type chosen from a
 * file's name, and the page policy made from the server's address and an optional JSON text. That
 * text can only add sources to some of the policy's lists.
 */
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
  // Case does not matter, as index.CSS shows, and a name with an unknown extension or none falls
  // back to application/octet-stream.
  for (const auto& c : cases) EXPECT_EQ(WebClient::contentTypeFor(c.name), c.type) << c.name;
}

TEST(WebClient, ABuildAddsOnlyCheckedSourcesToItsPolicy) {
  const std::string base = WebClient::pagePolicy("https://corvexa.example");
  const std::string file =
      "{\"connect-src\": [\"https://o1.ingest.example\", \"http://127.0.0.1:4318\","
      " \"wss://*.hj.example\"],"
      " \"script-src\": [\"https://tags.example\", \"'unsafe-inline'\", \"'unsafe-eval'\","
      " \"https://x.example; script-src *\", \"javascript:alert(1)\", 7],"
      " \"default-src\": [\"*\"], \"frame-ancestors\": [\"https://evil.example\"]}";
  const std::string grown = WebClient::pagePolicy("https://corvexa.example", file);
  EXPECT_NE(grown.find("connect-src 'self' https://corvexa.example"), std::string::npos);
  // The leading space and the closing semicolon pin the end of the directive: exactly these three
  // sources come last, in the file's order.
  EXPECT_NE(grown.find(" https://o1.ingest.example http://127.0.0.1:4318 wss://*.hj.example;"),
            std::string::npos)
      << grown;
  // The semicolon right after 'unsafe-inline' shows that the refused entries, the number 7 among
  // them, left nothing behind.
  EXPECT_NE(grown.find(" https://tags.example 'unsafe-inline';"), std::string::npos) << grown;
  for (const char* refused : {"'unsafe-eval'", "x.example", "javascript:", "evil.example"}) {
    EXPECT_EQ(grown.find(refused), std::string::npos) << refused;
  }
  // The file names these two directives as well, but they keep their built-in values.
  EXPECT_NE(grown.find("default-src 'self';"), std::string::npos);
  EXPECT_NE(grown.find("frame-ancestors 'none'"), std::string::npos);
  // A file that is not the expected JSON changes nothing.
  for (const char* text : {"", "not json", "[]", "{\"connect-src\": \"https://a.example\"}"}) {
    // The last text is valid JSON, but gives a string where a list is expected.
    EXPECT_EQ(WebClient::pagePolicy("https://corvexa.example", text), base) << text;
  }
}

}  // namespace
}  // namespace corvexa::server
