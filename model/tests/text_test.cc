#include <gtest/gtest.h>

#include "corvexa/model/text/hyphenation.h"
#include "corvexa/model/text/split_name.h"
#include "corvexa/model/text/utf8.h"

namespace corvexa {
namespace {

// The word with a hyphen at every break point, as a reader checks it.
std::string hyphenated(const std::string& word, hyphenation::Options options = {}) {
  std::u32string points = utf8::decode(word);
  std::vector<size_t> breaks = hyphenation::textBreaks(points, options);
  std::u32string out;
  size_t next = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    if (next < breaks.size() && breaks[next] == i) {
      out.push_back('-');
      ++next;
    }
    out.push_back(points[i]);
  }
  return utf8::encode(out);
}

TEST(Hyphenation, BreaksWordsByTheUsEnglishPatterns) {
  struct Case {
    const char* word;
    const char* expected;
  } cases[] = {
      {"hyphenated", "hy-phen-at-ed"},  // right minimum 2, not the file's 3
      {"Hyphenated", "Hy-phen-at-ed"},  // capitals compare in lower case
      {"computer", "com-put-er"},      {"algorithm", "al-go-rithm"}, {"a", "a"}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(hyphenated(c.word), c.expected) << c.word;
}

TEST(Hyphenation, KeepsTheMinimumsAndTheShortestWord) {
  hyphenation::Options longOnly;
  longOnly.minWordLength = 16;
  EXPECT_EQ(hyphenated("hyphenated", longOnly), "hyphenated");
  // Digits and punctuation separate words; each word is hyphenated alone.
  EXPECT_EQ(hyphenated("hyphenated-computer2algorithm"), "hy-phen-at-ed-com-put-er2al-go-rithm");
  for (const char* word : {"Interdisciplinarity", "Ethylenediaminetetraacetate", "abcdefghij"}) {
    std::u32string points = utf8::decode(word);
    for (size_t p : hyphenation::wordBreaks(points)) {
      EXPECT_GE(p, 2u) << word;
      EXPECT_LE(p, points.size() - 2) << word;
    }
  }
}

TEST(Utf8, DecodesEncodesAndReplacesMalformedBytes) {
  EXPECT_EQ(utf8::length("Zoë"), 3u);
  EXPECT_EQ(utf8::encode(utf8::decode("Zoë 😀")), "Zoë 😀");
  // A truncated sequence and a stray continuation byte are one code point each.
  EXPECT_EQ(utf8::decode("a\xC3"), (std::u32string{U'a', 0xFFFD}));
  EXPECT_EQ(utf8::decode("\x80z"), (std::u32string{0xFFFD, U'z'}));
  EXPECT_EQ(utf8::decode("\xED\xA0\x80").size(), 3u);  // a surrogate is malformed
}

using Lines = std::vector<NameLine>;

}  // namespace

void PrintTo(const NameLine& line, std::ostream* os) {
  *os << '"' << line.text << "\"/" << line.totalLength;
}

namespace {

TEST(SplitName, Table) {
  struct Case {
    const char* name;
    Lines expected;
  } cases[] = {
      {"Project", {{"Project", 1}}},
      {"  Project  ", {{"Project", 1}}},
      {"", {{"", 1}}},
      {"Hello world", {{"Hello", 2}, {"world", 2}}},
      // The space nearest the middle of the prefix; the first on a tie.
      {"abc d ef", {{"abc", 2}, {"d ef", 2}}},
      {"abc de fgh", {{"abc de", 2}, {"fgh", 2}}},
      // 60 characters with spaces: only the first 40 show, cut near character 20.
      {"Alpha beta gamma delta epsilon zeta eta theta iota kappa lam",
       {{"Alpha beta gamma delta", 2}, {"epsilon zeta eta ", 2}}},
      // One word under 27 characters stays whole.
      {"Supercalifragilistic", {{"Supercalifragilistic", 1}}},
      // 30 characters without letters to break: the first 20.
      {"123456789012345678901234567890", {{"12345678901234567890", 1}}},
      // A URL-like name has no word of 16 letters: the first 20 characters.
      {"https://example.com/articles/2023/some-title", {{"https://example.com/", 1}}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitName(c.name), c.expected) << c.name;
}

TEST(SplitName, HyphenatesOneLongWordIntoTwoLines) {
  Lines lines = splitName("Spectrophotofluorometrically");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "Spec");
  EXPECT_EQ(lines[1].text, "trophotofluoro");
  EXPECT_EQ(lines[0].totalLength, 2);
  // Lines are whole pieces of at most half of the first 40 characters (14 here)
  // unless a single piece is longer.
  Lines longer = splitName("Pneumonoultramicroscopicsilicovolcanoconiosis");
  ASSERT_EQ(longer.size(), 2u);
  std::string joined = longer[0].text + longer[1].text;
  EXPECT_EQ(std::string("Pneumonoultramicroscopicsilicovolcanoconiosis").rfind(joined, 0), 0u);
  EXPECT_LE(utf8::length(longer[0].text), 20u);
}

TEST(SplitName, NeverCutsInsideAUtf8Sequence) {
  // Every line must decode to the same code points it was cut from.
  const char* names[] = {
      "Donaudampfschiffahrtsgesellschaftskapitän",
      "ÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßÄÖÜ",
      "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀",
      "Ünïcödé wörds hère ünd thère ånd èverywhere élse tôo",
  };
  for (const char* name : names) {
    for (const auto& line : splitName(name)) {
      EXPECT_EQ(utf8::encode(utf8::decode(line.text)), line.text) << name;
      EXPECT_EQ(std::string(name).find(line.text) != std::string::npos, true) << name;
      EXPECT_LE(utf8::length(line.text), 40u);
    }
  }
  Lines emoji = splitName(names[2]);
  ASSERT_EQ(emoji.size(), 1u);
  EXPECT_EQ(utf8::length(emoji[0].text), 20u);
}

}  // namespace
}  // namespace corvexa
