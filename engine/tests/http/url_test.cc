/*
 * Checks the text of the addresses the engine builds, comparing whole strings so that slashes,
 * separators and percent-encoding are all pinned down.
 */
#include "corvexa/engine/http/url.h"

#include <gtest/gtest.h>

#include "../support/client_fixture.h"

namespace corvexa::engine {
namespace {

// An empty path adds no slash, so the base comes back unchanged.
TEST(Url, JoinsWithExactlyOneSlash) {
  struct Case {
    const char* base;
    const char* path;
    const char* url;
  } cases[] = {
      {"https://a.test/core", "auth/login", "https://a.test/core/auth/login"},
      {"https://a.test/core", "/auth/refreshToken", "https://a.test/core/auth/refreshToken"},
      {"https://a.test/core/", "/user", "https://a.test/core/user"},
      {"https://a.test/core", "", "https://a.test/core"},
  };
  for (const auto& c : cases) EXPECT_EQ(joinUrl(c.base, c.path), c.url) << c.path;
}

// Nulls are dropped, both as values and inside arrays; arrays repeat the key with "[]", and a
// nested object is sent as its percent-encoded JSON text. Anything but an object gives an empty
// query, and withQuery then adds no "?".
TEST(Url, QueryParametersAsThePageWritesThem) {
  struct Case {
    const char* query;
    const char* text;
  } cases[] = {
      {R"({"page":1,"limit":20.5,"on":true})", "page=1&limit=20.5&on=true"},
      {R"({"q":"a&b=c d/é","skip":null})", "q=a%26b%3Dc%20d%2F%C3%A9"},
      {R"({"ids":[1,"x",null]})", "ids[]=1&ids[]=x"},
      {R"({"filter":{"type":"Note"}})", "filter=%7B%22type%22%3A%22Note%22%7D"},
      {R"({})", ""},
      {R"([1,2])", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encodeQuery(testing::parseJson(c.query)), c.text) << c.query;
  }
  EXPECT_EQ(withQuery("https://a/x", "a=1"), "https://a/x?a=1");
  EXPECT_EQ(withQuery("https://a/x?b=2", "a=1"), "https://a/x?b=2&a=1");
  EXPECT_EQ(withQuery("https://a/x", ""), "https://a/x");
}

}  // namespace
}  // namespace corvexa::engine
