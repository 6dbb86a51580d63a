#include "corvexa/engine/assistant/chat_text.h"

#include <gtest/gtest.h>

#include <string>

namespace corvexa::engine {
namespace {

TEST(ChatText, MessageLength) {
  EXPECT_EQ(validateChatMessage(""), std::optional<std::string>(kMessageRequired));
  EXPECT_EQ(validateChatMessage("a"), std::nullopt);
  EXPECT_EQ(validateChatMessage(std::string(1000, 'a')), std::nullopt);
  EXPECT_EQ(validateChatMessage(std::string(1001, 'a')),
            std::optional<std::string>(kMessageTooLong));
  // Counted as the page counts: é is one unit, an emoji two.
  std::string accents;
  for (int i = 0; i < 1000; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(validateChatMessage(accents), std::nullopt);
  std::string emoji;
  for (int i = 0; i < 501; ++i) emoji += "\xF0\x9F\x98\x80";
  EXPECT_EQ(validateChatMessage(emoji), std::optional<std::string>(kMessageTooLong));
}

TEST(ChatText, WebAddresses) {
  struct Case {
    std::string text;
    bool web;
  } cases[] = {
      {"https://example.com", true},
      {"http://example.com/path?q=1", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"see https://www.example.org for more", true},
      {"https://a.b", true},
      {"https://sub.domain.co.uk/x", true},
      {"https://localhost", false},        // no dot
      {"ftp://example.com", false},        // other scheme
      {"example.com", false},              // no scheme
      {"https://example.abcdefg", false},  // label of 7 letters has no boundary within 6
      {"https://example.abcdef", true},
      {"https://exa mple.com", false},
      {"", false},
      {"https://" + std::string(256, 'a') + ".com", true},
      {"https://" + std::string(257, 'a') + ".com", false},
      {"https://www." + std::string(256, 'a') + ".com", true},
      {"https://example.()", false},  // no word character before the end: no boundary
      {"https://example.(c)", true},  // "(c" ends at a boundary
  };
  for (const auto& c : cases) EXPECT_EQ(isWebAddress(c.text), c.web) << c.text;
}

TEST(ChatText, LongPastesAreTestedWithoutTrouble) {
  std::string paste(1 << 20, 'h');
  EXPECT_FALSE(isWebAddress(paste));
  std::string hosts = "https://" + std::string(1 << 20, '.');
  EXPECT_FALSE(isWebAddress(hosts));
  EXPECT_TRUE(isWebAddress(paste + " https://example.com"));
}

}  // namespace
}  // namespace corvexa::engine
