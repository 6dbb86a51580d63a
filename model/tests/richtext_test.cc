// The content document: the shared fixture table of the normaliser, its
// fixed point and linearity on random documents, the shape test that guards
// every stored body, plain text, mentions and the "@" search window.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "corvexa/model/richtext/content_document.h"
#include "corvexa/model/richtext/normalize.h"

namespace corvexa::richtext {
namespace {

// On failure this returns a null document, so the ASSERT_TRUE on IsArray in the calling test stops
// it before it iterates.
json::Document fixture(const std::string& name) {
  std::ifstream in(std::string(CORVEXA_MODEL_FIXTURES) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  auto doc = json::parse(text.str());
  EXPECT_TRUE(doc.isOk()) << name << ": " << doc.status().message();
  return doc.isOk() ? std::move(doc.value()) : json::Document();
}

json::Document parsed(std::string_view text) {
  auto doc = json::parse(text);
  EXPECT_TRUE(doc.isOk()) << text;
  return doc.isOk() ? std::move(doc.value()) : json::Document();
}

TEST(ContentNormalize, PassesTheSharedFixtureTable) {
  json::Document cases = fixture("content_normalize.json");
  ASSERT_TRUE(cases.IsArray());
  // Keeps a fixture file that lost most of its cases from passing just because the loop has little
  // to do.
  ASSERT_GT(cases.Size(), 20u);
  for (const auto& c : cases.GetArray()) {
    SCOPED_TRACE(c["name"].GetString());
    // Normalising changes the document in place, so it works on a copy; c["input"] is still needed
    // unchanged for the comparison further down.
    json::Document doc = json::copyDocument(c["input"]);
    ASSERT_TRUE(checkContentDocument(doc).isOk());
    // New nodes must come from the document's own allocator, so that they live exactly as long as
    // the tree they are put in.
    size_t repairs = normalizeContent(doc, doc.GetAllocator());
    // The text comparison also catches a changed member order, which the comparison of values
    // after it ignores.
    EXPECT_EQ(json::stringify(doc), json::stringify(c["output"]));
    EXPECT_TRUE(doc == c["output"]);
    // The count must be zero exactly when the table expects no change: a silent repair fails here,
    // and so does a repair reported for an untouched document.
    EXPECT_EQ(repairs == 0, c["input"] == c["output"]);
    // The output is a fixed point.
    EXPECT_EQ(normalizeContent(doc, doc.GetAllocator()), 0u);
  }
}

// Random documents of every element type, nested and mixed, must settle in
// one call: the second call finds nothing left to repair.
TEST(ContentNormalize, ReachesAFixedPointOnRandomDocuments) {
  // The fixed seed makes each run produce the same documents, so a failure can be repeated.
  std::mt19937 random(15);
  const char* types[] = {"paragraph", "link",  "mention", "image", "bulleted-list",
                         "list-item", "quote", "code",    "odd",   "numbered-list"};
  // A std::function rather than auto, because the lambda has to call itself by name.
  std::function<void(json::Value&, json::Allocator&, int)> fill =
      [&](json::Value& list, json::Allocator& a, int depth) {
        // Zero to three nodes, so empty documents and elements with empty children are covered as
        // well.
        int count = static_cast<int>(random() % 4);
        for (int i = 0; i < count; ++i) {
          json::Value node(rapidjson::kObjectType);
          // Past depth 3 only text leaves are made, which ends the recursion: a leaf sits under at
          // most four elements, at depths 0 to 3.
          if (depth > 3 || random() % 3 == 0) {
            const char* texts[] = {"", "a", "b"};
            node.AddMember("text", json::Value(texts[random() % 3], a), a);
            if (random() % 2) node.AddMember("bold", true, a);
          } else {
            node.AddMember("type", json::Value(types[random() % 10], a), a);
            // Added whatever the type is, so links without a url and paragraphs with one both
            // occur.
            if (random() % 6 == 0) node.AddMember("url", "https://ex.com", a);
            if (random() % 6 == 0) node.AddMember("caption", "", a);
            json::Value children(rapidjson::kArrayType);
            // The children are filled before they are added, because AddMember moves the array
            // into the node and leaves the local value null.
            fill(children, a, depth + 1);
            node.AddMember("children", children, a);
          }
          list.PushBack(node, a);
        }
      };
  for (int round = 0; round < 3000; ++round) {
    json::Document doc(rapidjson::kArrayType);
    fill(doc, doc.GetAllocator(), 0);
    // Taken before the in-place change, so that a failure prints the input that caused it.
    std::string before = json::stringify(doc);
    normalizeContent(doc, doc.GetAllocator());
    ASSERT_EQ(normalizeContent(doc, doc.GetAllocator()), 0u) << before;
    // Even a document generated empty must come out with at least one node.
    ASSERT_FALSE(doc.Empty());
  }
}

TEST(ContentShape, RefusesWhatIsNotADocument) {
  // The accepted rows show how little is required: the root is an array, an element needs a "type"
  // but may lack children, and a leaf needs a string "text". A leaf that also has children is
  // refused, and so is a node with neither "type" nor "text".
  struct Case {
    const char* json;
    bool ok;
  } cases[] = {
      {R"([{"type":"paragraph","children":[{"text":"a"}]}])", true},
      {R"([])", true},
      {R"([{"type":"enriched-link"}])", true},
      {R"([{"text":"a","bold":true}])", true},
      {R"({"type":"paragraph"})", false},
      {R"("text")", false},
      {R"([1])", false},
      {R"([{"text":5}])", false},
      {R"([{"type":"p","children":"x"}])", false},
      {R"([{"text":"a","children":[]}])", false},
      {R"([{"bold":true}])", false},
      {R"([{"type":"p","children":[[]]}])", false},
  };
  for (const auto& c : cases) {
    json::Document doc = parsed(c.json);
    EXPECT_EQ(checkContentDocument(doc).isOk(), c.ok) << c.json;
  }
}

TEST(ContentShape, BoundsTheNestingDepth) {
  // Wraps one text leaf in the given number of quotes inside the root array; for 1 it gives
  // [{"type":"quote","children":[{"text":"x"}]}].
  auto nested = [](int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += R"({"type":"quote","children":[)";
    text += R"({"text":"x"})";
    for (int i = 0; i < levels; ++i) text += "]}";
    return "[" + text + "]";
  };
  // Probes one quote below and one above the constant; the result at exactly kMaxContentDepth
  // quotes is not pinned here.
  EXPECT_TRUE(checkContentDocument(parsed(nested(kMaxContentDepth - 1))).isOk());
  EXPECT_FALSE(checkContentDocument(parsed(nested(kMaxContentDepth + 1))).isOk());
  // Far deeper than that never gets past the parser.
  EXPECT_FALSE(json::parse(nested(100000)).isOk());
}

TEST(ContentLoad, GivesTheEmptyNoteForWhatCannotBeShown) {
  // Missing, null and empty contents are ordinary and not marked invalid, whereas a wrong shape
  // is. Both kinds load as the same default document, so only the flag tells them apart.
  struct Case {
    const char* contents;  // null: missing
    bool invalid;
  } cases[] = {{nullptr, false},    {"null", false},           {"[]", false},   {"{}", true},
               {R"("text")", true}, {R"([{"text":1}])", true}, {"[[[]]]", true}};
  for (const auto& c : cases) {
    json::Document value;
    if (c.contents) value = parsed(c.contents);
    LoadedContent loaded = loadContent(c.contents ? &value : nullptr);
    EXPECT_EQ(json::stringify(loaded.document), kDefaultContentJson) << (c.contents ?: "missing");
    EXPECT_EQ(loaded.invalid, c.invalid) << (c.contents ?: "missing");
  }
  json::Document stored = parsed(R"([{"text":"a"}])");
  // Contents that can be mended are not invalid: the bare leaf is wrapped in a paragraph, which
  // counts as one repair.
  LoadedContent repaired = loadContent(&stored);
  EXPECT_EQ(json::stringify(repaired.document),
            R"([{"type":"paragraph","children":[{"text":"a"}]}])");
  EXPECT_EQ(repaired.repairs, 1u);
  EXPECT_FALSE(repaired.invalid);
}

TEST(ContentText, JoinsLeavesInDocumentOrder) {
  json::Document doc = parsed(R"([
    {"type":"heading-one","children":[{"text":"Title"}]},
    {"type":"paragraph","children":[{"text":"see "},{"type":"link","url":"u","children":[{"text":"here"}]},{"text":"."}]},
    {"type":"bulleted-list","children":[{"type":"list-item","children":[{"text":"one"}]}]}])");
  EXPECT_EQ(plainText(doc), "Titlesee here.one");
  // The separator goes between the three top-level blocks, not between leaves, so "see ", "here"
  // and "." stay joined across the link.
  EXPECT_EQ(plainText(doc, "\n"), "Title\nsee here.\none");
  EXPECT_EQ(plainText(doc[1]), "see here.");
}

TEST(ContentMentions, ResolveTargetsAsTheValueNamesThem) {
  // The four values differ in where the target is found. The first has both ids, and "uuid" wins
  // over "id"; its type "node" is reported as "Note". The resource keeps its target under "node"
  // too, which makes it node-like. The label has no id and is still listed, with an empty one.
  json::Document doc = parsed(R"([{"type":"paragraph","children":[
    {"text":""},
    {"type":"mention","value":{"type":"node","node":{"uuid":"u1","id":"i1","name":"A"}},"children":[{"text":"A"}]},
    {"text":""},
    {"type":"mention","value":{"type":"Area","area":{"id":"a1","name":"B"}},"children":[{"text":"B"}]},
    {"text":""},
    {"type":"mention","value":{"type":"resource","node":{"id":"r1"}},"children":[{"text":"R"}]},
    {"text":""},
    {"type":"mention","value":{"type":"Label","label":{"name":"L"}},"children":[{"text":"L"}]},
    {"text":""}]}])");
  auto targets = collectMentions(doc);
  ASSERT_EQ(targets.size(), 4u);
  EXPECT_EQ(targets[0].kind, "Note");
  EXPECT_EQ(targets[0].id, "u1");
  EXPECT_TRUE(targets[0].nodeLike);
  EXPECT_EQ(targets[1].kind, "Area");
  EXPECT_EQ(targets[1].id, "a1");
  EXPECT_FALSE(targets[1].nodeLike);
  EXPECT_EQ(targets[2].kind, "Resource");
  EXPECT_EQ(targets[2].id, "r1");
  EXPECT_TRUE(targets[2].nodeLike);
  EXPECT_EQ(targets[3].id, "");
  EXPECT_FALSE(targets[3].nodeLike);
}

TEST(MentionWindow, PassesTheSharedFixtureTable) {
  json::Document cases = fixture("mention_window.json");
  ASSERT_TRUE(cases.IsArray());
  for (const auto& c : cases.GetArray()) {
    SCOPED_TRACE(c["name"].GetString());
    MentionSearch s = findMentionSearch(c["before"].GetString());
    EXPECT_EQ(s.found, c["found"].GetBool());
    // The search text and its length are compared only for rows that expect a match.
    if (!s.found) continue;
    EXPECT_EQ(s.search, c["search"].GetString());
    EXPECT_EQ(s.length, c["length"].GetUint());
  }
}

}  // namespace
}  // namespace corvexa::richtext
