/*
 * Checks the JSON layer through its text: malformed input must come back as a failed result,
 * numbers and quotes must be written in an exact form, and a deep copy must not depend on its
 * source's memory.
 */
#include "corvexa/model/json/json.h"

#include <gtest/gtest.h>

#include <string>

namespace corvexa::json {
namespace {

TEST(JsonParse, RejectsMalformedAndTrailingText) {
  for (const char* bad : {"", "{", "{\"a\":}", "[1,]", "1 2", "{\"a\":1}x", "nul"}) {
    EXPECT_FALSE(parse(bad).isOk()) << bad;
  }
  EXPECT_TRUE(parse(" {\"a\":[1,2]} ").isOk());
}

TEST(JsonParse, DeepNestingIsRefusedWithoutCrashing) {
  // A parser that recursed once per bracket could run out of stack here; parse has to return a
  // failed result instead.
  std::string deep(100000, '[');
  EXPECT_FALSE(parse(deep).isOk());
  // Brackets inside strings do not count as nesting.
  std::string text = "\"" + std::string(2000, '[') + "\"";
  EXPECT_TRUE(parse(text).isOk());
}

TEST(JsonWrite, NumbersAsThePageWritesThem) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"320", "320"},
      {"320.0", "320"},
      {"-0.0", "0"},
      {"320.5", "320.5"},
      {"1700000000000", "1700000000000"},
      {"0.1", "0.1"},
  };
  for (const auto& c : cases) {
    auto doc = parse(c.in);
    ASSERT_TRUE(doc.isOk()) << c.in;
    EXPECT_EQ(stringify(doc.value()), c.out) << c.in;
  }
}

TEST(JsonWrite, QuoteEscapes) { EXPECT_EQ(quote("a\"b\\c\n"), "\"a\\\"b\\\\c\\n\""); }

}  // namespace
}  // namespace corvexa::json

namespace corvexa::json {
namespace {

TEST(JsonCopy, DeepCopyOutlivesItsSource) {
  Document target;
  target.SetObject();
  Value copy;
  {
    std::string text = "temporary text";
    Value source(rapidjson::kObjectType);
    Document scratch;
    // StringRef points into text without copying the characters, so copy can only outlive the
    // block if deepCopy puts them into target's memory.
    source.AddMember("s", Value(rapidjson::StringRef(text.data(), text.size())),
                     scratch.GetAllocator());
    copy = deepCopy(source, target.GetAllocator());
    text.assign(text.size(), 'x');  // the referenced characters change under a shallow copy
  }
  EXPECT_EQ(stringify(copy), R"({"s":"temporary text"})");
}

}  // namespace
}  // namespace corvexa::json
