#include "corvexa/server/http/url_path.h"

#include <gtest/gtest.h>

namespace corvexa::server {
namespace {

TEST(PercentDecode, DecodesEscapesAndRefusesBrokenOnes) {
  struct Case {
    const char* in;
    std::optional<std::string> out;
  } cases[] = {
      {"plain", "plain"},
      {"a%20b", "a b"},
      {"%2e%2E", ".."},
      {"%2F", "/"},
      {"a+b", "a+b"},  // '+' is a space only in form queries
      {"%C3%A9", "\xC3\xA9"},
      {"%", std::nullopt},
      {"%4", std::nullopt},
      {"abc%", std::nullopt},
      {"%zz", std::nullopt},
      {"%00", std::nullopt},
      {"a%00.html", std::nullopt},
      {"%252e", "%2e"},  // decoded once only
  };
  for (const auto& c : cases) EXPECT_EQ(percentDecode(c.in), c.out) << c.in;
}

TEST(SplitPath, DecodesPerSegment) {
  using V = std::vector<std::string>;
  struct Case {
    const char* in;
    std::optional<V> out;
  } cases[] = {
      {"/", V{}},
      {"/core/user", V{"core", "user"}},
      {"/a/b/", V{"a", "b", ""}},
      {"/a//b", V{"a", "", "b"}},
      {"/a%2Fb/c", V{"a/b", "c"}},  // an encoded slash stays inside its segment
      {"/%2e%2e/x", V{"..", "x"}},
      {"", std::nullopt},
      {"relative", std::nullopt},
      {"/bad%zz", std::nullopt},
      {"/nul%00", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(splitPath(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace corvexa::server
