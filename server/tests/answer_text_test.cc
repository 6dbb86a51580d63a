// The text side of the assistant's answers: terms of a question, the
// full-text query built from them (never obeying the query language), the
// sentences of a text and the quote chosen from them.
#include "../src/assistant/answer_text.h"

#include <gtest/gtest.h>

#include "corvexa/model/text/utf8.h"

namespace corvexa::server::assistant {
namespace {

using Words = std::vector<std::string>;

TEST(AnswerTextTest, QuestionTermsDropStopWordsPunctuationAndRepeats) {
  struct Case {
    const char* question;
    Words terms;
  } cases[] = {
      {"What do I know about the Garden?", {"know", "garden"}},
      {"and in April?", {"april"}},
      {"“Quoted” words—dashes… and «guillemets»", {"quoted", "words", "dashes", "guillemets"}},
      {"ÉCOLE école", {"école"}},
      {"NEAR(x * \"y\" OR z)", {"near"}},
      {"couldn't", {"couldn"}},
      {"", {}},
      {"a b c 1 22", {"22"}},
      {"one two three four five six seven eight nine ten eleven twelve thirteen",
       {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven",
        "twelve"}},
  };
  for (const auto& c : cases) EXPECT_EQ(questionTerms(c.question), c.terms) << c.question;
  EXPECT_EQ(withTerms({"april"}, {"plant", "april", "tomatoes"}),
            (Words{"april", "plant", "tomatoes"}));
}

TEST(AnswerTextTest, QueriesAreQuotedPrefixesOfWordsAndStems) {
  Stemmer stemmer;
  struct Case {
    Words words;
    const char* fts;
    const char* ts;
  } cases[] = {
      {{"running", "markets"}, R"("run"* OR "market"*)", "'run':* | 'market':*"},
      // "happy" stems to "happi": both forms are looked for.
      {{"happy"}, R"("happy"* OR "happi"*)", "'happy':* | 'happi':*"},
      // A short stem would match too much: the word alone.
      {{"use"}, R"("use"*)", "'use':*"},
      {{}, "", ""},
  };
  for (const auto& c : cases) {
    auto terms = queryTerms(c.words, stemmer);
    EXPECT_EQ(ftsMatch(terms), c.fts);
    EXPECT_EQ(tsMatch(terms), c.ts);
  }
  // Quotes and backslashes never end a phrase or lexeme.
  std::vector<QueryTerm> odd = {{"a\"b'c\\", "a\"b'c\\"}};
  EXPECT_EQ(ftsMatch(odd), R"("a""b'c\"*)");
  EXPECT_EQ(tsMatch(odd), R"('a"b''c\\':*)");
}

TEST(AnswerTextTest, SentencesEndAtStopsBeforeSpaceAndAtLineBreaks) {
  EXPECT_EQ(sentences("One. Two! Three? Four… five\nSix 3.5 kg\r\n\n  Seven  "),
            (Words{"One.", "Two!", "Three?", "Four…", "five", "Six 3.5 kg", "Seven"}));
  EXPECT_EQ(sentences(""), Words{});
}

TEST(AnswerTextTest, TheQuoteIsTheBestSentencePlusTheOneAddingMostTerms) {
  Stemmer stemmer;
  auto terms = queryTerms({"april", "plant", "tomatoes"}, stemmer);
  const std::string text =
      "The shed needs a roof. We plant tomatoes in March. In April we plant beans. April again.";
  EXPECT_EQ(bestQuote({"", text}, terms, stemmer),
            "We plant tomatoes in March. In April we plant beans.");
  EXPECT_EQ(bestQuote({"Planting tomato seedlings."}, terms, stemmer),
            "Planting tomato seedlings.");
  EXPECT_EQ(bestQuote({"Nothing of the kind."}, terms, stemmer), "");
  const std::string longSentence = "April " + std::string(400, 'x') + ".";
  EXPECT_EQ(utf8::length(bestQuote({longSentence}, terms, stemmer)), 300u);
}

TEST(AnswerTextTest, TextsAreTrimmedAndCutByCharacters) {
  EXPECT_EQ(cutText("  short  ", 80), "short");
  EXPECT_EQ(cutText("ééééé", 3), "éé…");
  EXPECT_EQ(cutText("ab cd", 4), "ab…");
}

}  // namespace
}  // namespace corvexa::server::assistant
