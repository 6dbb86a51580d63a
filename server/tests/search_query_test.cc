// Reading a search's text from the query and building the full-text query
// from it: form decoding, words, quoting, and the escaped highlight.
#include "corvexa/server/search/search_query.h"

#include <gtest/gtest.h>

#include "corvexa/server/search/search_index.h"

namespace corvexa::server {
namespace {

TEST(SearchQueryTest, QueryValueDecodesWithFormRules) {
  struct Case {
    const char* query;
    // An absent parameter gives nullopt, while "q=" and a bare "q" give an empty string. The name
    // must match whole, so "qq" is not taken for "q".
    std::optional<std::string> q;
  } cases[] = {
      {"q=red+fox", "red fox"},
      {"q=red%20fox", "red fox"},
      {"q=c%2B%2B", "c++"},
      {"page=2&q=%E2%82%AC+5&pageSize=3", "\xE2\x82\xAC 5"},
      {"q=", ""},
      {"q", ""},
      {"qq=x&q=y", "y"},
      {"page=2", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto v = queryValue(c.query, "q");
    ASSERT_TRUE(v.isOk()) << c.query;
    EXPECT_EQ(v.value(), c.q) << c.query;
  }
}

TEST(SearchQueryTest, QueryValueRefusesBrokenEncodingNulAndNonUtf8) {
  // Besides bad or cut-off escapes and NUL, these are invalid UTF-8: a stray byte, a lead byte
  // without its continuation, a surrogate, an overlong slash, and a code point past U+10FFFF.
  for (const char* query : {"q=%zz", "q=%", "q=a%2", "q=%00", "q=%FF", "q=%C3%28", "q=%ED%A0%80",
                            "q=%C0%AF", "q=%F4%90%80%80"}) {
    EXPECT_FALSE(queryValue(query, "q").isOk()) << query;
  }
}

TEST(SearchQueryTest, WordsKeepOnlyRunsWithALetterOrDigit) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(searchWords("  red\tfox \n"), (Words{"red", "fox"}));
  // Punctuation attached to a letter or digit stays, as in "NEAR(", while runs made only of
  // punctuation are dropped.
  EXPECT_EQ(searchWords("\" * NEAR( % a OR 1=1"), (Words{"NEAR(", "a", "OR", "1=1"}));
  EXPECT_EQ(searchWords("caf\xC3\xA9"), (Words{"caf\xC3\xA9"}));
  EXPECT_TRUE(searchWords("\"  * ( ) %").empty());
  std::string many;
  for (int i = 0; i < 100; ++i) many += "w" + std::to_string(i) + " ";
  // The hundred words are cut to the limit, not refused.
  EXPECT_EQ(searchWords(many).size(), kMaxSearchWords);
}

TEST(SearchQueryTest, EveryWordBecomesAQuotedPhrase) {
  EXPECT_EQ(matchExpression({"a", "OR", "1=1"}, false), R"("a" AND "OR" AND "1=1")");
  EXPECT_EQ(matchExpression({"say\"hi\""}, false), R"("say""hi""")");
  // The column filter is repeated for each word. Only the last word becomes a prefix, with its
  // star outside the quotes.
  EXPECT_EQ(matchExpression({"red", "fo"}, true, "name"), R"(name : "red" AND name : "fo"*)");
  EXPECT_EQ(matchExpression({}, true), "");
}

TEST(SearchQueryTest, HighlightEscapesTextAndMarksOnlyMatches) {
  EXPECT_EQ(highlightHtml("<script>\x01x\x02</script> & \"q\" 'a'"),
            "&lt;script&gt;<em>x</em>&lt;/script&gt; &amp; &quot;q&quot; &#39;a&#39;");
  EXPECT_EQ(highlightHtml("\x01open"), "<em>open</em>");
  // An end mark without a start is dropped, and a second start inside an open match adds no second
  // tag.
  EXPECT_EQ(highlightHtml("stray\x02 \x01\x01twice\x02"), "stray <em>twice</em>");
  // The literal is split because "b" and "c" are hex digits and would otherwise extend the \x
  // escapes.
  EXPECT_EQ(withoutMarks("a\x01"
                         "b\x02"
                         "c"),
            "abc");
}

}  // namespace
}  // namespace corvexa::server
