// Note bodies in virtual time against a scripted server: the quiet period
// before a save, mention relations made on a pick and removed with the last
// mention, the race of two quick picks, and the editor's JSON helpers.
#include "corvexa/engine/operations/note_operations.h"

#include <gtest/gtest.h>

#include "../support/client_fixture.h"
#include "corvexa/engine/content/content_editing.h"

namespace corvexa::engine {
namespace {

using testing::Client;
using testing::envelope;
using testing::makeJwt;
using testing::parseJson;

struct Note : Client {
  Note() {
    signIn();
    access.api().auth.setKbToken(makeJwt(R"({"kbUuid":"k1","modify":true})"));
    // Requests are held until the test answers them.
    transport.setResponder([](const HttpRequest&) { return std::nullopt; });
  }
  // Answers request `i` (a relation creation) with its body and id `id`.
  void createAnswered(size_t i, const std::string& id) {
    auto body = parseJson(transport.request(i).body);
    body.AddMember("id", json::makeString(id, body.GetAllocator()), body.GetAllocator());
    transport.respond(i, 200, envelope(json::stringify(body)));
    scheduler.runPending();
  }
  // The indexes of the requests whose address holds `part`.
  std::vector<size_t> sentTo(const std::string& part) {
    std::vector<size_t> found;
    for (size_t i = 0; i < transport.size(); ++i)
      if (transport.request(i).url.find(part) != std::string::npos) found.push_back(i);
    return found;
  }
  std::string relations() {
    auto state = parseJson(this->state("relations"));
    return json::stringify(*json::member(state, "relations"));
  }
  std::string lastUpdate() {
    auto state = parseJson(this->state("knowledgeBases"));
    const json::Value* v = json::member(state, "lastUpdate");
    return v ? json::stringify(*v) : "<undefined>";
  }
};

std::string mention(const std::string& id, const std::string& type = "Note") {
  return R"({"type":")" + type + R"(","node":{"id":")" + id + R"(","name":"x"}})";
}

TEST(QuietPeriod, OnlyTheLastCallOfAKeyRunsOut) {
  Note c;
  auto first = c.start("waitForQuiet", R"({"key":"n1","delayMs":2000})");
  c.scheduler.advance(1500);
  auto second = c.start("waitForQuiet", R"({"key":"n1","delayMs":2000})");
  auto other = c.start("waitForQuiet", R"({"key":"n2","delayMs":2000})");
  EXPECT_TRUE(first->finished);
  EXPECT_EQ(first->result, "false");
  c.scheduler.advance(1999);
  EXPECT_FALSE(second->finished);
  c.scheduler.advance(1);
  EXPECT_EQ(second->result, "true");
  EXPECT_EQ(other->result, "true");
  EXPECT_EQ(c.run("waitForQuiet", R"({"delayMs":10})").result, "false");
}

TEST(MentionRelations, TwoQuickPicksSendOneRelation) {
  Note c;
  auto first = c.start("createMentionRelation", R"({"sourceNodeId":"n1","targetNodeId":"n2"})");
  auto second = c.start("createMentionRelation", R"({"sourceNodeId":"n1","targetNodeId":"n2"})");
  ASSERT_EQ(c.transport.size(), 1u);
  EXPECT_EQ(parseJson(c.transport.request(0).body),
            parseJson(R"({"sourceNodeId":"n1","targetNodeId":"n2","name":"mention"})"));
  EXPECT_EQ(second->result, "null");
  EXPECT_EQ(c.lastUpdate(), "<undefined>");  // set only once the request completes
  c.createAnswered(0, "r1");
  EXPECT_EQ(first->result,
            R"([{"sourceNodeId":"n1","targetNodeId":"n2","name":"mention","id":"r1"}])");
  EXPECT_EQ(c.lastUpdate(), std::to_string(testing::kNowMs));
  // Related now: a third pick sends nothing; the other direction does.
  EXPECT_EQ(c.run("createMentionRelation", R"({"sourceNodeId":"n1","targetNodeId":"n2"})").result,
            "null");
  c.start("createMentionRelation", R"({"sourceNodeId":"n2","targetNodeId":"n1"})");
  EXPECT_EQ(c.transport.size(), 2u);
  // No edited node: nothing.
  c.start("createMentionRelation", R"({"sourceNodeId":"","targetNodeId":"n3"})");
  EXPECT_EQ(c.transport.size(), 2u);
}

TEST(MentionRelations, AFailedCreationCanBeTriedAgain) {
  Note c;
  auto o = c.start("createMentionRelation", R"({"sourceNodeId":"n1","targetNodeId":"n2"})");
  c.transport.respond(0, 500, envelope("null", true));
  c.scheduler.runPending();
  EXPECT_EQ(o->result, "null");
  EXPECT_EQ(c.relations(), "[]");
  c.start("createMentionRelation", R"({"sourceNodeId":"n1","targetNodeId":"n2"})");
  EXPECT_EQ(c.transport.size(), 2u);
}

TEST(MentionRelations, TheLastMentionGoneRemovesOnlyItsMentionRelation) {
  Note c;
  c.engine.dispatch("relations/setRelations",
                    R"([{"id":"r1","name":"mention","sourceNodeId":"n1","targetNodeId":"n2"},
                        {"id":"r2","sourceNodeId":"n1","targetNodeId":"n3"},
                        {"id":"r3","name":"mention","sourceNodeId":"n1","targetNodeId":"n3"},
                        {"id":"r4","name":"mention","sourceNodeId":"n9","targetNodeId":"n2"},
                        {"id":"r5","name":"mention","sourceNodeId":"n1","targetNodeId":"n5"}])");
  // Loaded with n2 twice, n3 once and an area; n5's relation has no mention
  // in the body and is left alone (a loaded body is not compared).
  c.run("syncMentions", "{\"nodeId\":\"n1\",\"baseline\":true,\"mentions\":[" + mention("n2") +
                            "," + mention("n2") + "," + mention("n3") +
                            R"(,{"type":"Area","area":{"id":"a1"}}]})");
  EXPECT_EQ(c.transport.size(), 0u);
  // One of the two n2 mentions deleted: n2 is still mentioned.
  auto o = c.run("syncMentions",
                 "{\"nodeId\":\"n1\",\"mentions\":[" + mention("n2") + "," + mention("n3") + "]}");
  EXPECT_EQ(o.result, R"({"removed":[],"created":0})");
  EXPECT_EQ(c.transport.size(), 0u);
  // The n3 mention deleted: its "mention" relation goes, the unnamed one stays.
  auto removal =
      c.start("syncMentions", "{\"nodeId\":\"n1\",\"mentions\":[" + mention("n2") + "]}");
  ASSERT_EQ(c.transport.size(), 1u);
  EXPECT_EQ(c.transport.request(0).method, "DELETE");
  EXPECT_NE(c.transport.request(0).url.find("/relation/r3"), std::string::npos);
  c.transport.respond(0, 200, envelope("null"));
  c.scheduler.runPending();
  EXPECT_EQ(removal->result, R"({"removed":["r3"],"created":0})");
  EXPECT_EQ(c.lastUpdate(), std::to_string(testing::kNowMs));
  auto left = parseJson(c.relations());
  EXPECT_EQ(left.Size(), 4u);
  for (const auto& r : left.GetArray()) EXPECT_NE(json::getString(r, "id"), "r3");
}

TEST(MentionRelations, MentionedAgainWhileTheRemovalRunsIsRelatedAgain) {
  Note c;
  c.engine.dispatch("relations/setRelations",
                    R"([{"id":"r1","name":"mention","sourceNodeId":"n1","targetNodeId":"n2"}])");
  c.run("syncMentions",
        "{\"nodeId\":\"n1\",\"baseline\":true,\"mentions\":[" + mention("n2") + "]}");
  c.start("syncMentions", R"({"nodeId":"n1","mentions":[]})");
  ASSERT_EQ(c.transport.size(), 1u);
  // Undo brings the mention back before the deletion answered: nothing sent
  // yet (the relation is still stored), but once it is gone a new one goes.
  auto undo = c.run("syncMentions", "{\"nodeId\":\"n1\",\"mentions\":[" + mention("n2") + "]}");
  EXPECT_EQ(undo.result, R"({"removed":[],"created":0})");
  EXPECT_EQ(c.transport.size(), 1u);
  c.transport.respond(0, 200, envelope("null"));
  c.scheduler.runPending();
  ASSERT_EQ(c.transport.size(), 2u);
  EXPECT_EQ(c.transport.request(1).method, "POST");
  c.createAnswered(1, "r2");
  EXPECT_EQ(c.relations(),
            R"([{"sourceNodeId":"n1","targetNodeId":"n2","name":"mention","id":"r2"}])");
  // A mention that appears (a pasted fragment) of an unrelated item gets one.
  auto pasted = c.run("syncMentions", "{\"nodeId\":\"n1\",\"mentions\":[" + mention("n2") + "," +
                                          mention("n7", "Resource") + "]}");
  EXPECT_EQ(pasted.result, R"({"removed":[],"created":1})");
  EXPECT_EQ(c.transport.size(), 3u);
}

TEST(SelectionToItem, OffersNamesOfTwoVisibleCharactersUpTo255) {
  const std::string e = "\xC3\xA9";  // é: one character, two bytes
  std::string manyE;
  for (int i = 0; i < 255; ++i) manyE += e;
  struct Case {
    std::string text;
    bool offered;
  } cases[] = {
      {"", false},
      {"a", false},
      {" a\n", false},
      {"\xC2\xA0"
       "a"
       "\xE3\x80\x80",
       false},  // no-break and ideographic spaces
      {e, false},
      {"ab", true},
      {"a b", true},
      {e + e, true},
      {std::string(255, 'x'), true},
      {std::string(256, 'x'), false},
      {manyE, true},  // 510 bytes, 255 characters
      {manyE + e, false},
      {std::string(254, ' ') + "ab", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(offersSelectionAsItem(c.text), c.offered) << c.text.substr(0, 20);
}

TEST(SelectionToItem, MakesANoteAndItsMentionAndRelatesItOnce) {
  Note c;
  auto first = c.start("convertSelectionToItem", R"({"name":"Big idea","nodeId":"n1"})");
  ASSERT_EQ(c.transport.size(), 1u);
  EXPECT_EQ(c.transport.request(0).method, "POST");
  auto body = parseJson(c.transport.request(0).body);
  EXPECT_EQ(json::getString(body, "name"), "Big idea");
  EXPECT_EQ(json::getString(body, "type"), "Note");
  // A second press while the first runs does nothing.
  auto second = c.start("convertSelectionToItem", R"({"name":"Other idea","nodeId":"n1"})");
  EXPECT_EQ(second->result, "null");
  EXPECT_EQ(c.transport.size(), 1u);

  c.transport.respond(0, 200, envelope(R"({"id":"n9","name":"Big idea","type":"Note",
      "color":"teal","icon":"NoteDefault","thumbnail":null,"contents":[]})"));
  c.scheduler.runPending();
  ASSERT_TRUE(first->finished);
  EXPECT_EQ(parseJson(first->result),
            parseJson(R"({"type":"mention","value":{"node":{"id":"n9","name":"Big idea",
                "icon":"NoteDefault","thumbnail":null,"color":"teal"},"type":"Note"},
                "children":[{"text":"Big idea","identifier":)" +
                      std::to_string(testing::kNowMs) + "}]}"));
  // The relation goes in the background; the mention's arrival in the body
  // sends no second one.
  auto relation = c.sentTo("/relation");
  ASSERT_EQ(relation.size(), 1u);
  EXPECT_EQ(parseJson(c.transport.request(relation[0]).body),
            parseJson(R"({"sourceNodeId":"n1","targetNodeId":"n9","name":"mention"})"));
  c.run("syncMentions", "{\"nodeId\":\"n1\",\"mentions\":[" + mention("n9") + "]}");
  EXPECT_EQ(c.sentTo("/relation").size(), 1u);
  c.createAnswered(relation[0], "r1");
  EXPECT_EQ(c.lastUpdate(), std::to_string(testing::kNowMs));
  // The new note is in the store.
  EXPECT_NE(c.state("nodes").find("\"n9\""), std::string::npos);
}

TEST(SelectionToItem, RefusedNamesAndFailuresChangeNothing) {
  Note c;
  for (const char* args : {R"({"name":"a","nodeId":"n1"})", R"({"name":" x ","nodeId":"n1"})",
                           R"({"nodeId":"n1"})", R"("text")"})
    EXPECT_EQ(c.run("convertSelectionToItem", args).result, "null") << args;
  EXPECT_EQ(c.transport.size(), 0u);

  // The server refuses the note: nothing comes back, a report says why, and
  // the next press is taken.
  auto failed = c.start("convertSelectionToItem", R"({"name":"Big idea","nodeId":"n1"})");
  c.transport.respond(0, 500, envelope("null", true));
  c.scheduler.runPending();
  EXPECT_EQ(failed->result, "null");
  ASSERT_EQ(failed->reports.size(), 1u);
  EXPECT_EQ(failed->reports[0].rfind("error: ", 0), 0u) << failed->reports[0];
  EXPECT_EQ(c.console.back(), "failed to convert item");
  EXPECT_EQ(c.transport.size(), 1u);

  // Without an edited node the note and its mention are made, unrelated.
  auto loose = c.start("convertSelectionToItem", R"({"name":"Big idea"})");
  ASSERT_EQ(c.transport.size(), 2u);
  c.transport.respond(1, 200, envelope(R"({"id":"n9","name":"Big idea","type":"Note"})"));
  c.scheduler.runPending();
  EXPECT_NE(loose->result.find(R"("id":"n9")"), std::string::npos);
  EXPECT_EQ(c.sentTo("/relation").size(), 0u);
}

TEST(ContentEditing, LoadsRepairsAndRefusesAsTheEditorNeeds) {
  struct Case {
    std::string contents;
    std::string document;
    bool invalid;
  } cases[] = {
      {"", R"([{"type":"paragraph","children":[{"text":""}]}])", false},
      {"[", R"([{"type":"paragraph","children":[{"text":""}]}])", true},
      {R"({"a":1})", R"([{"type":"paragraph","children":[{"text":""}]}])", true},
      {std::string(100000, '[') + std::string(100000, ']'),
       R"([{"type":"paragraph","children":[{"text":""}]}])", true},
      {R"([{"text":"a"}])", R"([{"type":"paragraph","children":[{"text":"a"}]}])", false},
  };
  for (const auto& c : cases) {
    auto loaded = parseJson(loadContentJson(c.contents));
    EXPECT_EQ(json::stringify(loaded["document"]), c.document) << c.contents.substr(0, 40);
    EXPECT_EQ(loaded["invalid"].GetBool(), c.invalid) << c.contents.substr(0, 40);
  }
  EXPECT_EQ(normalizeFragmentJson(R"([{"text":"a"}])"),
            R"([{"type":"paragraph","children":[{"text":"a"}]}])");
  for (std::string bad : {std::string("[]"), std::string("{}"), std::string("[{\"text\":1}]"),
                          std::string("not json"), "[" + std::string(kMaxFragmentBytes, ' ') + "]"})
    EXPECT_EQ(normalizeFragmentJson(bad), "null") << bad.substr(0, 20);
  EXPECT_EQ(mentionSearchJson("hi @bo b"), R"({"found":true,"search":"bo b","length":5})");
}

}  // namespace
}  // namespace corvexa::engine
