#include "corvexa/model/encoding/percent_encoding.h"

#include <gtest/gtest.h>

namespace corvexa {
namespace {

TEST(PercentDecode, DecodesEscapesAndRefusesBrokenOnes) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  } cases[] = {
      {"plain", "plain"},
      {"a%20b", "a b"},
      {"%2e%2E", ".."},
      {"%2F", "/"},
      {"a+b", "a+b"},  // '+' is a space only in form values
      {"%C3%A9", "\xC3\xA9"},
      {"%", std::nullopt},
      {"%4", std::nullopt},
      {"abc%", std::nullopt},
      {"%zz", std::nullopt},
      {"%00", std::nullopt},
      {"a%00.html", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},  // a NUL is refused unescaped too
      {"%252e", "%2e"},                        // decoded once only
  };
  for (const auto& c : cases) EXPECT_EQ(percentDecode(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace corvexa
