/*
 * Encodes inputs of every length modulo three and decodes them again, then gives the decoder fixed
 * texts to accept or refuse. The expected value is an optional, so a refusal and the decoded bytes
 * share one comparison.
 */
#include "corvexa/model/encoding/base64url.h"

#include <gtest/gtest.h>

namespace corvexa {
namespace {

TEST(Base64Url, RoundTripsEveryTailLength) {
  // The last input gives its length of 4 because it holds a zero byte, where a plain C string
  // would end.
  const std::string inputs[] = {"",     "f",     "fo",     "foo",
                                "foob", "fooba", "foobar", std::string("\xff\xfe\x00\x01", 4)};
  for (const auto& in : inputs) {
    std::string encoded = base64UrlEncode(in);
    EXPECT_EQ(encoded.find_first_of("+/="), std::string::npos) << encoded;
    auto decoded = base64UrlDecode(encoded);
    ASSERT_TRUE(decoded.has_value()) << encoded;
    EXPECT_EQ(*decoded, in);
  }
}

TEST(Base64Url, DecodesPaddedStandardAndUrlAlphabets) {
  struct Case {
    const char* text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"Zm9vYg", "foob"},          {"Zm9vYg==", "foob"}, {"Zm9vYmE=", "fooba"},
      {"_-8", "\xff\xef"},         {"/+8", "\xff\xef"},  {"Zm9v YQ", std::nullopt},  // a space
      {"Zm9vY", std::nullopt},      // one character over a group
      {"Zm=9v", std::nullopt},      // padding in the middle
      {"Zm9vYg===", std::nullopt},  // too much padding
      {"ZW!!", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64UrlDecode(c.text), c.bytes) << c.text;
  }
}

}  // namespace
}  // namespace corvexa
