// Text that arrives to be stored: the check itself, then the API refusing
// bad text in JSON bodies and forms with 400 and storing nothing.
#include "corvexa/server/http/text_check.h"

#include <gtest/gtest.h>

#include "content_fixture.h"

namespace corvexa::server::testing {
namespace {

// The rows come in pairs around the limits: U+10FFFF passes while the next code point is refused,
// and a NUL is refused although it is valid UTF-8.
TEST(TextCheck, AcceptsWellFormedUtf8AndRefusesTheRest) {
  struct Case {
    // Held as std::string so that a row can carry an embedded NUL: the row built with length 3
    // keeps all of a, NUL, b, where a bare literal would end at "a" and pass.
    std::string text;
    bool clean;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x9a", true},  // é € 📚
      {"\xef\xbf\xbd", true},                               // U+FFFD itself
      {"\xf4\x8f\xbf\xbf", true},                           // U+10FFFF
      {std::string("a\0b", 3), false},
      {"\x80", false},              // a continuation byte alone
      {"\xc3", false},              // cut short
      {"\xe2\x82", false},          // cut short
      {"\xc3(", false},             // continuation missing
      {"\xc0\xaf", false},          // overlong '/'
      {"\xe0\x80\xaf", false},      // overlong '/'
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xf4\x90\x80\x80", false},  // past U+10FFFF
      {"\xff", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isCleanText(c.text), c.clean) << ::testing::PrintToString(c.text);

  // The JSON source itself is plain ASCII; the NUL appears only once the parser has decoded the
  // escape. The check therefore has to walk the parsed values, here through an array into a nested
  // object.
  auto doc = json::parse(R"({"a":["x",{"b":"\u0000"}]})");
  ASSERT_TRUE(doc.isOk());
  EXPECT_FALSE(hasOnlyCleanText(doc.value()));
  // Here the NUL sits in a member's name and the value is a number, so names must be checked too.
  doc = json::parse(R"({"a\u0000":1})");
  EXPECT_FALSE(hasOnlyCleanText(doc.value()));
  doc = json::parse(R"({"a":["x",{"b":"caf\u00e9"}],"n":1,"t":true,"z":null})");
  EXPECT_TRUE(hasOnlyCleanText(doc.value()));
}

class StoredTextTest : public ContentFixture {};

TEST_F(StoredTextTest, BadTextIsRefusedWith400AndNothingIsStored) {
  TestMind m = ownMind("text@example.com");
  std::string id = makeNode(m, "Kept");
  // Taken before the refused calls and compared as a whole afterwards, so even a partly applied
  // PATCH would show.
  std::string before = as(m, "GET", "node/" + id).body;
  const std::string refused = R"({"msg":["Text must be valid UTF-8 without NUL characters"],)"
                              R"("err":true,"data":null})";
  struct Case {
    const char* what;
    const char* method;
    std::string path;
    std::string body;
  } cases[] = {
      {"new item, raw bad byte", "POST", "node", "{\"name\":\"bad \xff name\"}"},
      {"new item, NUL escape", "POST", "node", R"({"name":"nul \u0000 name"})"},
      {"change, bad byte in a body", "PATCH", "node/" + id,
       "{\"contents\":[{\"type\":\"paragraph\",\"children\":[{\"text\":\"\xc0\xaf\"}]}]}"},
      {"new area", "POST", "areas", "{\"name\":\"a\xed\xa0\x80\"}"},
  };
  for (const auto& c : cases) {
    auto r = as(m, c.method, c.path, c.body);
    EXPECT_EQ(r.status, 400) << c.what << ": " << r.body;
    EXPECT_EQ(r.body, refused) << c.what;
  }
  EXPECT_EQ(as(m, "GET", "node/" + id).body, before);
  // Only "Kept" may be listed: a second node or any area would mean that a refused POST was stored
  // after all.
  auto compact = dataOf(as(m, "GET", "knowledge-base/" + m.id + "/compact"));
  EXPECT_EQ(compact["nodes"].Size(), 1u);
  EXPECT_EQ(compact["areas"].Size(), 0u);

  // A form's text fields: the mind's name.
  auto form = sendForm("POST", "/core/knowledge-base", m.owner, "",
                       {{"name", "bad \xfe mind"}, {"public", "false"}});
  EXPECT_EQ(form.status, 400) << form.body;
  EXPECT_EQ(form.body, refused);
  auto minds = dataOf(mindCall("GET", "/core/knowledge-base/accessible", m.owner, "", ""));
  EXPECT_EQ(minds.Size(), 1u);
}

}  // namespace
}  // namespace corvexa::server::testing
