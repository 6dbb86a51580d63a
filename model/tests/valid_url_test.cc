// The URL test: a table of texts with the answers of the address pattern it
// stands for, including the limits of its bounded repeats, and a long paste.
#include "corvexa/model/text/valid_url.h"

#include <gtest/gtest.h>

#include <string>

namespace corvexa {
namespace {

TEST(ValidUrl, AnswersAsTheAddressPattern) {
  const std::string a256(256, 'a');
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"https://example.com", true},
      {"http://a.b", true},
      {"HTTPS://WWW.EXAMPLE.COM/x", true},
      {"see https://en.wikipedia.org/wiki/X now", true},
      {"http://127.0.0.1:8080/files/abc", true},
      {"javascript:alert(1)//http://x.io", true},  // "anywhere" in the text
      {"https://www.a", true},
      {"https://a.(b)", true},
      {"https://a.b)", true},
      {"https://x.ab(", true},
      {"https://a.bcdefg", true},
      {"https://" + a256 + ".com", true},
      {"https://www." + a256 + ".com", true},  // "www." is not part of the 256
      {"", false},
      {"example.com", false},
      {"https://localhost", false},
      {"ftp://example.com", false},
      {"https://exa mple.com", false},
      {"https://a.bcdefgh", false},  // a label of at most 6, then a boundary
      {"https://a.b_", false},
      {"/favicon.ico", false},
      {"//cdn.ex.com/f.ico", false},
      {"http://", false},
      {"https://www.", false},
      {"https://-.--", false},
      {"https://" + a256 + "a.com", false},
      {"https://" + std::string(300, 'a') + ".b.com", false},
  };
  for (const auto& c : cases) EXPECT_EQ(validURL(c.text), c.valid) << c.text.substr(0, 60);
}

// A paste of megabytes of near-addresses: a regular expression engine would
// exhaust the stack here; the scanner answers.
TEST(ValidUrl, LongNearMissesAnswerFalse) {
  std::string text;
  while (text.size() < 2 * 1024 * 1024) text += "http://" + std::string(300, 'x') + " ";
  EXPECT_FALSE(validURL(text));
  EXPECT_TRUE(validURL(text + "https://ok.io"));
}

}  // namespace
}  // namespace corvexa
