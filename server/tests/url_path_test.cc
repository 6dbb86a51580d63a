/*
 * Runs a table of request paths through splitPath and compares each result with the expected
 * segments, or with nullopt where the path has to be refused.
 */
#include "corvexa/server/http/url_path.h"

#include <gtest/gtest.h>

namespace corvexa::server {
namespace {

TEST(SplitPath, DecodesPerSegment) {
  using V = std::vector<std::string>;
  struct Case {
    const char* in;
    // An empty list and nullopt differ: "/" is a valid path without segments, "" is no path.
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
