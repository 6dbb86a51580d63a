// Bodies of the earlier system's items as content documents: each format's
// mapping, references made mentions of the new items, and results the
// model's normaliser accepts unchanged.
#include "corvexa/server/migration/legacy_bodies.h"

#include <gtest/gtest.h>

#include "corvexa/model/json/json.h"
#include "corvexa/model/richtext/content_document.h"
#include "corvexa/model/richtext/normalize.h"

namespace corvexa::server {
namespace {

// Earlier ids and what each became: the new id, the name a mention shows, and a flag. In the
// expected documents below the flag decides the mention's value type: old-soup with false gives
// "node", old-song with true gives "resource".
const TransferredItems kItems = {
    {"old-soup", {"new-soup", "Fish soup", false}},
    {"old-song", {"new-song", "Fado song", true}},
};

// Only the mention element, with no comma before or after it, so each case that splices it in must
// carry the commas in its own pieces.
constexpr const char* kMentionOfSoup =
    R"({"type":"mention","value":{"type":"node","node":{"uuid":"new-soup","name":"Fish soup"}},)"
    R"("children":[{"text":"Fish soup"}]})";

// contents and mentioned are compared for equality, so spacing and the order of keys inside
// contents count too. contents is a std::string because some expected documents are joined at run
// time around kMentionOfSoup.
struct Case {
  const char* name;
  const char* format;
  const char* body;
  std::string contents;
  std::vector<std::string> mentioned;
};

TEST(LegacyBodies, EachFormatBecomesTheDocumentItMeans) {
  // Some results are easy to misread. A reference absent from kItems stays as the literal text and
  // adds no mentioned id. The javascript link loses its target, and its word joins the text beside
  // it as " and bad.". In HTML, strong gives bold while b gives plain text, and script content
  // vanishes. A mention alone in a paragraph gets an empty text on both sides.
  const Case cases[] = {
      {"empty text", "text", "", R"([{"type":"paragraph","children":[{"text":""}]}])", {}},
      {"blank markdown",
       "markdown",
       " \n\t",
       R"([{"type":"paragraph","children":[{"text":""}]}])",
       {}},
      {"text lines",
       "text",
       "one\r\ntwo",
       R"([{"type":"paragraph","children":[{"text":"one"}]},)"
       R"({"type":"paragraph","children":[{"text":"two"}]}])",
       {}},
      {"a text reference",
       "text",
       "see [[node:old-soup]] now",
       std::string(R"([{"type":"paragraph","children":[{"text":"see "},)") + kMentionOfSoup +
           R"(,{"text":" now"}]}])",
       {"new-soup"}},
      {"a reference to an item not transferred",
       "text",
       "see [[node:gone]]",
       R"([{"type":"paragraph","children":[{"text":"see [[node:gone]]"}]}])",
       {}},
      {"markdown blocks and marks",
       "markdown",
       "# Title\n\nSome **bold** and *it* and `x`.\n\n- a\n- b\n\n1. one\n\n> "
       "quoted\n\n```\ncode\n```\n",
       R"([{"type":"heading-one","children":[{"text":"Title"}]},)"
       R"({"type":"paragraph","children":[{"text":"Some "},{"text":"bold","bold":true},)"
       R"({"text":" and "},{"text":"it","italic":true},{"text":" and "},{"text":"x","code":true},)"
       R"({"text":"."}]},)"
       R"({"type":"bulleted-list","children":[{"type":"list-item","children":[{"text":"a"}]},)"
       R"({"type":"list-item","children":[{"text":"b"}]}]},)"
       R"({"type":"numbered-list","children":[{"type":"list-item","children":[{"text":"one"}]}]},)"
       R"({"type":"quote","children":[{"text":"quoted"}]},)"
       R"({"type":"code","children":[{"text":"code"}]}])",
       {}},
      {"markdown links",
       "markdown",
       "A [site](https://example.com) and [soup](node:old-soup) and [bad](javascript:alert(1)).",
       std::string(R"([{"type":"paragraph","children":[{"text":"A "},)") +
           R"({"type":"link","children":[{"text":"site"}],"url":"https://example.com"},)" +
           R"({"text":" and "},)" + kMentionOfSoup + R"(,{"text":" and bad."}]}])",
       {"new-soup"}},
      {"html with the paste table",
       "html",
       "<h2>Soup</h2><p>Use <strong>fresh</strong> <em>fish</em>, <b>plain</b>.</p>"
       "<ul><li>cod</li></ul><pre><code>x = 1</code></pre><script>alert(1)</script>"
       "<p><a href=\"node:old-song\">tune</a></p>",
       R"([{"type":"heading-two","children":[{"text":"Soup"}]},)"
       R"({"type":"paragraph","children":[{"text":"Use "},{"text":"fresh","bold":true},)"
       R"({"text":" "},{"text":"fish","italic":true},{"text":", plain."}]},)"
       R"({"type":"bulleted-list","children":[{"type":"list-item","children":[{"text":"cod"}]}]},)"
       R"({"type":"code","children":[{"text":"x = 1"}]},)"
       R"({"type":"paragraph","children":[{"text":""},{"type":"mention","value":{"type":"resource",)"
       R"("node":{"uuid":"new-song","name":"Fado song"}},"children":[{"text":"Fado song"}]},)"
       R"({"text":""}]}])",
       {"new-song"}},
      {"a document with an earlier mention",
       "content-json",
       R"([{"type":"paragraph","children":[{"text":"x "},{"type":"mention","value":{"type":"node",)"
       R"("node":{"uuid":"old-soup","name":"Fish soup"}},"children":[{"text":"Fish soup"}]},)"
       R"({"text":""}]}])",
       std::string(R"([{"type":"paragraph","children":[{"text":"x "},)") + kMentionOfSoup +
           R"(,{"text":""}]}])",
       {"new-soup"}},
      {"a document that is not one",
       "content-json",
       R"({"type":"paragraph"})",
       R"([{"type":"paragraph","children":[{"text":""}]}])",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConvertedBody out = convertLegacyBody(c.format, c.body, kItems);
    EXPECT_EQ(out.contentsJson, c.contents);
    EXPECT_EQ(out.mentionedIds, c.mentioned);
    // What is stored is already in the editor's normal form.
    auto doc = json::parse(out.contentsJson);
    // An assertion, since the checks below call doc.value() and need a parsed document. Failing
    // here leaves the remaining cases unrun.
    ASSERT_TRUE(doc.isOk());
    EXPECT_TRUE(richtext::checkContentDocument(doc.value()).isOk());
    // Zero means the normaliser had nothing to change. It works on the document itself, which is
    // why it is handed the document's allocator.
    EXPECT_EQ(richtext::normalizeContent(doc.value(), doc.value().GetAllocator()), 0u);
  }
}

// No exact result is fixed for broken markup. The HTML bodies need only give JSON that passes the
// content document check.
TEST(LegacyBodies, MalformedMarkupStillGivesADocument) {
  // Tags left open, stray brackets and ampersands, and two leading bytes that can never occur in
  // valid UTF-8.
  for (const char* body : {"<p><b>unclosed <i>tags", "<<<>>>&&&", "\xff\xfe<p>x</p>"}) {
    ConvertedBody out = convertLegacyBody("html", body, kItems);
    auto doc = json::parse(out.contentsJson);
    ASSERT_TRUE(doc.isOk()) << body;
    EXPECT_TRUE(richtext::checkContentDocument(doc.value()).isOk()) << body;
  }
  // Each '>' can open one more quote level, so this line asks for up to 5000 nested quotes. The
  // conversion has to come back with parseable JSON however deep the input goes, and only that is
  // checked here.
  ConvertedBody md = convertLegacyBody("markdown", std::string(5000, '>') + " deep", kItems);
  EXPECT_TRUE(json::parse(md.contentsJson).isOk());
}

}  // namespace
}  // namespace corvexa::server
