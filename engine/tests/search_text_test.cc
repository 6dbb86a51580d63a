// The text rules of the search screens: tag stripping without a regular
// expression, term marking, page numbers and form encoding.
#include "corvexa/engine/search/search_text.h"

#include <gtest/gtest.h>

namespace corvexa::engine {
namespace {

// A quoted part may hold > without ending the tag, an empty <> is no tag, and text without a
// closing > stays whole. In the row with comparisons everything from < to > goes, and the spaces
// on both sides stay, hence two in a row.
TEST(SearchText, StripTagsRemovesEveryTagTheMarkupPatternMatches) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a <em>cat</em> sat", "a cat sat"},  {"<b class=\"x>y\">bold</b>", "bold"},
      {"<a title='it>s'>t</a>", "t"},       {"<\"a\"\"b\">x", "x"},
      {"1 < 2 and 3 > 2", "1  2"},          {"a <> b", "a <> b"},
      {"unclosed <em", "unclosed <em"},     {"<\"never closed>x", "<\"never closed>x"},
      {"&lt;script&gt;", "&lt;script&gt;"},
  };
  for (const auto& c : cases) EXPECT_EQ(stripTags(c.in), c.out) << c.in;
}

TEST(SearchText, StripTagsCopesWithAHugeTag) {
  // A backtracking regular expression overflows the stack on this.
  std::string huge = "<" + std::string(200000, 'a') + ">after";
  EXPECT_EQ(stripTags(huge), "after");
  // Nothing closes this one, so all 200001 characters must come back.
  std::string open = "<" + std::string(200000, '"');
  EXPECT_EQ(stripTags(open).size(), open.size());
}

// Two adjacent marked segments would read [fox][fox], so the [foxfox] row demands a single merged
// one. Splits between unmarked segments don't show.
std::string rendered(const std::vector<MarkedSegment>& segments) {
  std::string out;
  for (const auto& s : segments) out += s.marked ? "[" + s.text + "]" : s.text;
  return out;
}

TEST(SearchText, MarkTermsMarksThePhraseAndEachWordCaseInsensitively) {
  struct Case {
    const char* text;
    const char* query;
    const char* out;
  } cases[] = {
      {"the cat sat", "cat", "the [cat] sat"},
      {"Red fox and a red hen; fox", "red fox", "[Red fox] and a [red] hen; [fox]"},
      {"CAT cat", "cat", "[CAT] [cat]"},
      {"a.b axb", "a.b", "[a.b] axb"},
      {"nothing here", "", "nothing here"},
      {"", "cat", ""},
      {"foxfox", "fox", "[foxfox]"},
  };
  for (const auto& c : cases) EXPECT_EQ(rendered(markTerms(c.text, c.query)), c.out) << c.text;
}

// A 0 stands for a gap. The current page comes with its neighbours, plus the first and last page;
// a gap may hide a single page, as 5 in (3, 6) or 2 in (4, 6).
TEST(SearchText, PageNumbersFollowThePageControlRule) {
  using P = std::vector<int64_t>;
  EXPECT_EQ(pageNumbers(7, 20), (P{1, 0, 6, 7, 8, 0, 20}));
  EXPECT_EQ(pageNumbers(2, 20), (P{1, 2, 3, 4, 0, 20}));
  EXPECT_EQ(pageNumbers(19, 20), (P{1, 0, 17, 18, 19, 20}));
  EXPECT_EQ(pageNumbers(1, 20), (P{1, 2, 3, 4, 0, 20}));
  EXPECT_EQ(pageNumbers(20, 20), (P{1, 0, 17, 18, 19, 20}));
  EXPECT_EQ(pageNumbers(3, 5), (P{1, 2, 3, 4, 5}));
  EXPECT_EQ(pageNumbers(3, 6), (P{1, 2, 3, 4, 0, 6}));
  EXPECT_EQ(pageNumbers(4, 6), (P{1, 0, 3, 4, 5, 6}));
  EXPECT_EQ(pageNumbers(1, 1), (P{1}));
  EXPECT_EQ(pageNumbers(1, 0), P{});
}

// Each byte of a UTF-8 character is escaped by itself in upper-case hex, while * - . _ pass
// unchanged.
TEST(SearchText, FormEncodeWritesSpacesAsPlus) {
  EXPECT_EQ(formEncode("red fox"), "red+fox");
  EXPECT_EQ(formEncode("c++ & a/b?#"), "c%2B%2B+%26+a%2Fb%3F%23");
  EXPECT_EQ(formEncode("caf\xC3\xA9 *-._"), "caf%C3%A9+*-._");
}

}  // namespace
}  // namespace corvexa::engine
