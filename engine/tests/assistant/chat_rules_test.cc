// The chat view's rules in the engine: selections, the footer, disabled
// groups and the set-up's Continue.
#include <gtest/gtest.h>

#include "../support/client_fixture.h"

namespace corvexa::engine {
namespace {

using namespace testing;

// The user's message stands between two assistant messages, which makes assistant-3's areas the
// current group and assistant-1's options an older one. Option o1 has a value that differs from
// its label, so a test can tell which of the two ends up in a selection.
const char* kMessages = R"([
  {"id":"assistant-1","role":"assistant","content":"Pick","display_events":[
    {"type":"options","data":{"allow_multiple":true,"options":[
      {"id":"o1","value":"Studies and courses","label":"Studies"},
      {"id":"o2","value":"Work projects","label":"Work"}]}}]},
  {"id":"user-2","role":"user","content":"Work projects","display_events":[]},
  {"id":"assistant-3","role":"assistant","content":"Areas","display_events":[
    {"type":"area_suggestion","data":{"area":{"id":"a1","name":"Design"}}},
    {"type":"area_suggestion","data":{"area":{"id":"a2","name":"Hobby"}}}]}
])";

TEST(ChatRules, ToggleSeedsOneEntryPerChoiceAndFlipsTheOneGiven) {
  Client c;
  c.engine.dispatch("chat/setMessages", kMessages);
  // The first toggle on a message creates entries for all its choices: a1 comes in with applied
  // false although only a2 was named.
  EXPECT_TRUE(c.engine.dispatch(
      "chat/toggleSelection", R"({"messageId":"assistant-3","type":"area_suggestion","id":"a2"})"));
  EXPECT_EQ(
      json::stringify(*json::member(parseJson(c.state("chat")), "selections")),
      R"([{"messageId":"assistant-3","id":"a1","value":"Design","type":"area_suggestion","applied":false},{"messageId":"assistant-3","id":"a2","value":"Hobby","type":"area_suggestion","applied":true}])");
  // Another message's picks stay; flipping again deselects.
  c.engine.dispatch("chat/toggleSelection",
                    R"({"messageId":"assistant-1","type":"options","id":"o1"})");
  c.engine.dispatch("chat/toggleSelection",
                    R"({"messageId":"assistant-3","type":"area_suggestion","id":"a2"})");
  auto chat = parseJson(c.state("chat"));
  const json::Value& selections = *json::member(chat, "selections");
  // assistant-3's two areas plus assistant-1's two options make 4. The options were toggled later
  // and stand after the areas, so index 1 is a2 and index 2 is o1.
  ASSERT_EQ(selections.Size(), 4u);
  // A deselected choice keeps its entry with applied false; it is not removed from the list.
  EXPECT_FALSE(json::getBool(selections[1], "applied"));
  EXPECT_EQ(json::getString(selections[2], "value"), "Studies and courses");  // value, not label
  EXPECT_TRUE(json::getBool(selections[2], "applied"));
  // An id that is not a choice changes nothing.
  EXPECT_FALSE(c.engine.dispatch(
      "chat/toggleSelection", R"({"messageId":"assistant-3","type":"area_suggestion","id":"zz"})"));
}

// Checks the footer's three fields in one string comparison. The shimmer is a running tool's
// display name, or "Thinking" while streaming without one; the rating needs handlers; the submit
// label needs an applied pick in the last assistant message.
TEST(ChatRules, Footer) {
  struct Case {
    const char* name;
    const char* state;
    bool handlers;
    const char* footer;
  } cases[] = {
      {"a running tool call shows its name",
       R"({"toolCalls":[{"id":"t","status":"started","displayName":"Naming your Mind"}]})", true,
       R"({"shimmer":"Naming your Mind","showRating":false,"submitLabel":null})"},
      {"streaming without a tool",
       R"({"loading":{"streaming":true},"toolCalls":[{"id":"t","status":"completed","displayName":"x"}]})",
       true, R"({"shimmer":"Thinking","showRating":false,"submitLabel":null})"},
      {"nothing picked: only the rating", R"({"loading":{"streaming":false}})", true,
       R"({"shimmer":null,"showRating":true,"submitLabel":null})"},
      {"picked areas",
       R"({"selections":[{"messageId":"assistant-3","id":"a1","type":"area_suggestion","applied":true}]})",
       false, R"({"shimmer":null,"showRating":false,"submitLabel":"Add to Mind"})"},
      {"picks of an earlier message do not count",
       R"({"selections":[{"messageId":"assistant-1","id":"o1","type":"options","applied":true}]})",
       false, R"({"shimmer":null,"showRating":false,"submitLabel":null})"},
  };
  for (const auto& k : cases) {
    Client c;
    c.engine.dispatch("chat/setMessages", kMessages);
    // The states in the table leave the messages out, so the ones set just before are what the
    // picks are judged against: assistant-3's count, assistant-1's do not.
    c.engine.dispatch("chat/setState", k.state);
    // The argument is JSON: a bare boolean here, an object with hasRatingHandlers further down.
    // The selector takes both forms.
    EXPECT_EQ(c.engine.select("getChatFooter", k.handlers ? "true" : "false"), k.footer) << k.name;
  }
  // Several options allowed: "Add selected"; a greeting shows nothing.
  Client c;
  // Here assistant-1 is the last assistant message, so its pick counts, unlike in the table's last
  // case.
  c.engine.dispatch(
      "chat/setMessages",
      R"([{"id":"assistant-1","role":"assistant","display_events":[{"type":"options","data":{"allow_multiple":true,"options":[{"id":"o1","value":"v"}]}}]}])");
  c.engine.dispatch("chat/toggleSelection",
                    R"({"messageId":"assistant-1","type":"options","id":"o1"})");
  EXPECT_EQ(c.engine.select("getChatFooter", R"({"hasRatingHandlers":true})"),
            R"({"shimmer":null,"showRating":true,"submitLabel":"Add selected"})");
  // The rating stays hidden for the greeting even though the argument says that handlers exist.
  c.engine.dispatch(
      "chat/setMessages",
      R"([{"id":"greeting-1","role":"assistant","display_events":[{"type":"options","data":{}}]}])");
  EXPECT_EQ(c.engine.select("getChatFooter", "true"),
            R"({"shimmer":null,"showRating":false,"submitLabel":null})");
}

// A group is disabled when its message is not the last one from the assistant, or when the chat is
// busy. The selector takes the message id as a plain JSON string or inside an object.
TEST(ChatRules, OnlyTheLastAssistantMessagesGroupsAreActiveAndNotWhileBusy) {
  Client c;
  c.engine.dispatch("chat/setMessages", kMessages);
  EXPECT_EQ(c.engine.select("isChatGroupDisabled", R"("assistant-1")"), "true");
  EXPECT_EQ(c.engine.select("isChatGroupDisabled", R"({"messageId":"assistant-3"})"), "false");
  c.engine.dispatch("chat/setLoading", R"({"callingTool":true})");
  EXPECT_EQ(c.engine.select("isChatGroupDisabled", R"("assistant-3")"), "true");
  // callingTool goes back to false in the same action, so streaming alone has to disable the
  // group.
  c.engine.dispatch("chat/setLoading", R"({"callingTool":false,"streaming":true})");
  EXPECT_EQ(c.engine.select("isChatGroupDisabled", R"("assistant-3")"), "true");
}

// The first four rows each miss one condition: no tool call, a call not yet completed, streaming,
// and another tool running. The fifth meets them all, and the last has a completed call of a
// different tool.
TEST(ChatRules, ContinueOnlyAfterTheNameWasSetAndNothingRuns) {
  struct Case {
    const char* state;
    const char* visible;
  } cases[] = {
      {R"({"toolCalls":[]})", "false"},
      {R"({"toolCalls":[{"toolName":"set_knowledge_base_name","status":"started"}]})", "false"},
      {R"({"toolCalls":[{"toolName":"set_knowledge_base_name","status":"completed"}],"loading":{"streaming":true}})",
       "false"},
      {R"({"toolCalls":[{"toolName":"set_knowledge_base_name","status":"completed"}],"loading":{"streaming":false,"callingTool":true}})",
       "false"},
      {R"({"toolCalls":[{"toolName":"set_knowledge_base_name","status":"completed"}],"loading":{"callingTool":false}})",
       "true"},
      {R"({"toolCalls":[{"toolName":"suggest_areas","status":"completed"}]})", "false"},
  };
  for (const auto& k : cases) {
    Client c;
    c.engine.dispatch("chat/setState", k.state);
    EXPECT_EQ(c.engine.select("getSetUpContinueVisible", ""), k.visible) << k.state;
  }
}

TEST(ChatRules, TheChatIsNeverStored) {
  Client c;
  c.engine.dispatch("chat/setMessages", kMessages);
  // Runs the waiting tasks first, so that a write put off to a later task would be in the storage
  // before its keys are read.
  c.scheduler.runPending();
  for (const auto& [key, value] : c.storage.items()) EXPECT_EQ(key.find("chat"), std::string::npos);
}

}  // namespace
}  // namespace corvexa::engine
