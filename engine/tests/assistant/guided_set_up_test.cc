// The guided set-up's operations over the scripted transport.
#include <gtest/gtest.h>

#include <map>

#include "../support/client_fixture.h"
#include "corvexa/engine/assistant/assistant_operations.h"

namespace corvexa::engine {
namespace {

using namespace testing;

const std::string kMindToken = makeJwt(R"({"exp":1900000000,"kbUuid":"k2","modify":true})");

// The answers needed to open the mind with this id: its token, its compact content and its icons.
// The token is the same for any id, so the request path is what shows which mind was opened.
std::vector<Route> openRoutes(const std::string& id) {
  return {
      {"GET", "/knowledge-base/" + id + "/token", 200,
       envelope(R"({"kb_token":")" + kMindToken + R"("})")},
      {"GET", "/knowledge-base/" + id + "/compact", 200,
       envelope(R"({"id":")" + id + R"(","name":"M","nodes":[],"areas":[],"relations":[]})")},
      {"GET", "/knowledge-base/" + id + "/icons", 200, envelope("[]")},
  };
}

std::vector<Route> with(std::vector<Route> a, const std::vector<Route>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A signed-in user with the id u1. The minds in these tests count as the user's own when
// createdByUser is u1.
struct NewUser : Client {
  NewUser() {
    signIn();
    engine.dispatch("user/setUser", R"({"id":"u1","email":"a@x.io"})");
  }
  std::vector<std::string> paths() {
    std::vector<std::string> out;
    for (const auto& e : transport.exchanges()) {
      std::string url = e.request.url.substr(e.request.url.find("/", 8));
      out.push_back(e.request.method + " " + url);
    }
    return out;
  }
};

TEST(GuidedSetUp, TakesOnlyTheUsersOwnMinds) {
  const std::string minds = envelope(R"([
    {"id":"k1","name":"Corvexa Knowledge Base - 1/2/2024","createdByUser":"someone-else"},
    {"id":"k2","name":"Notes","createdByUser":"u1"},
    {"id":"k3","name":"Shared","createdByUser":"other"}])");
  NewUser c;
  c.transport.setResponder(
      routes(with({{"GET", "/knowledge-base/accessible", 200, minds}}, openRoutes("k2"))));
  auto o = c.run("startGuidedSetUp", R"({"date":"3/4/2024"})");
  // Request 0 reads the list, so request 1 shows which mind was chosen.
  EXPECT_EQ(o.result, "true");
  // The shared mind named like the set-up's is not taken: the user's own is.
  EXPECT_EQ(c.paths()[1], "GET /core/knowledge-base/k2/token");
  EXPECT_EQ(c.access.api().auth.kbToken(), kMindToken);
}

TEST(GuidedSetUp, PrefersTheOwnMindNamedForTheSetUp) {
  const std::string minds = envelope(R"([
    {"id":"k9","name":"Corvexa Knowledge Base - 1/2/2024","createdByUser":"u1"},
    {"id":"k2","name":"Later","createdByUser":"u1"}])");
  // k9 is taken although its name carries the date 1/2/2024 and the operation is given "x".
  NewUser c;
  c.transport.setResponder(
      routes(with({{"GET", "/knowledge-base/accessible", 200, minds}}, openRoutes("k9"))));
  EXPECT_EQ(c.run("startGuidedSetUp", R"({"date":"x"})").result, "true");
  EXPECT_EQ(c.paths()[1], "GET /core/knowledge-base/k9/token");
}

// The list holds a mind, but another user's, which must count as owning none. The new mind is then
// created with the given date in its name and opened like an existing one.
TEST(GuidedSetUp, CreatesTheFirstMindWhenTheUserOwnsNone) {
  NewUser c;
  c.transport.setResponder(routes(with(
      {{"GET", "/knowledge-base/accessible", 200,
        envelope(R"([{"id":"k1","name":"Theirs","createdByUser":"other"}])")},
       {"POST", "/knowledge-base", 200,
        envelope(
            R"({"id":"k2","name":"Corvexa Knowledge Base - 3/4/2024","createdByUser":"u1"})")}},
      openRoutes("k2"))));
  EXPECT_EQ(c.run("startGuidedSetUp", R"({"date":"3/4/2024"})").result, "true");
  // Request 1 must exist before it is read, and the form must be present before its parts are.
  ASSERT_GE(c.transport.size(), 2u);
  ASSERT_TRUE(c.transport.request(1).form.has_value());
  std::map<std::string, std::string> parts;
  for (const auto& part : c.transport.request(1).form->parts) parts[part.name] = part.data;
  EXPECT_EQ(parts["name"], "Corvexa Knowledge Base - 3/4/2024");
  EXPECT_EQ(parts["description"], kSetUpMindDescription);
  EXPECT_EQ(parts["public"], "false");
}

// Each case lets the sequence get one step further before it fails: reading the list, creating the
// mind, opening it. The operation reports this as the result "false".
TEST(GuidedSetUp, StaysOnTheIntroWhenAStepFails) {
  struct Case {
    const char* name;
    std::vector<Route> routes;
  } cases[] = {
      {"the list cannot be read",
       {{"GET", "/knowledge-base/accessible", 500, envelope("null", true)}}},
      {"the mind cannot be created",
       {{"GET", "/knowledge-base/accessible", 200, envelope("[]")},
        {"POST", "/knowledge-base", 500, envelope("null", true)}}},
      {"the mind cannot be opened",
       {{"GET", "/knowledge-base/accessible", 200,
         envelope(R"([{"id":"k2","name":"N","createdByUser":"u1"}])")},
        {"GET", "/knowledge-base/k2/token", 403, envelope("null", true)}}},
  };
  for (const auto& k : cases) {
    NewUser c;
    c.transport.setResponder(routes(k.routes));
    EXPECT_EQ(c.run("startGuidedSetUp", R"({"date":"d"})").result, "false") << k.name;
  }
}

// A session with an answer that suggested two areas.
struct Picks : NewUser {
  Picks() {
    access.api().auth.setKbToken(kMindToken);
    engine.dispatch(
        "chat/setState",
        R"({"sessionId":"s-1","messages":[{"id":"assistant-1","role":"assistant","content":"","display_events":[
          {"type":"area_suggestion","data":{"area":{"id":"a1","name":"Design"}}},
          {"type":"area_suggestion","data":{"area":{"id":"a2","name":"Hobby"}}},
          {"type":"area_suggestion","data":{"area":{"id":"a3","name":"Travel"}}}]}]})");
  }
};

TEST(GuidedSetUp, AreaPicksAreAcceptedAndDeclinedThenConfirmedThenSummarised) {
  Picks c;
  // One toggle creates entries for a1, a2 and a3 with only a1 applied. The two left unapplied are
  // the ones declined below.
  c.engine.dispatch("chat/toggleSelection",
                    R"({"messageId":"assistant-1","type":"area_suggestion","id":"a1"})");
  // Answers for the decisions and the confirmation. The chat request has no entry here, because
  // the responder below leaves it open.
  auto table = routes({
      {"PATCH", "/areas/a1/apply", 200, envelope(R"({"area":{"id":"a1","applied":true}})")},
      {"GET", "/areas/a2/reject", 200, envelope(R"({"id":"a2","rejected":true})")},
      {"GET", "/areas/a3/reject", 200, envelope(R"({"id":"a3","rejected":true})")},
      {"POST", "/api/onboarding/action", 200, envelope(R"({"accepted":true})")},
  });
  // The chat's answer is left to stream until the test ends it.
  c.transport.setResponder([table](const HttpRequest& r) -> std::optional<TransportResult> {
    if (r.url.find("/api/onboarding/chat") != std::string::npos) return std::nullopt;
    return table(r);
  });
  auto o = c.start("submitSetUpSelections", R"({"messageId":"assistant-1"})");
  // The tool mark is set as soon as the operation starts, before any decision has been answered.
  EXPECT_EQ(c.engine.select("chat", "").find(R"("callingTool":true)") != std::string::npos, true);
  // The three decisions go out at once, before any answer.
  EXPECT_EQ(c.transport.size(), 3u);
  // Delivers the answers. The confirmation waits for all three decisions and the chat message for
  // the confirmation, which makes 3 + 1 + 1 = 5 requests.
  c.scheduler.runPending();
  auto p = c.paths();
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p[3], "POST /api/onboarding/action");
  // Just the picked area is confirmed, by id and by name; the declined ones are not mentioned.
  EXPECT_EQ(
      c.transport.request(3).body,
      R"({"type":"confirm_areas","data":{"area_ids":["a1"],"area_names":["Design"]},"session_id":"s-1"})");
  EXPECT_EQ(p[4], "POST /api/onboarding/chat");
  EXPECT_EQ(parseJson(c.transport.request(4).body)["message"].GetString(),
            std::string("I've added \"Design\" to my knowledge base."));
  // The tool mark is gone while the answer is still open, so it covers the decisions and the
  // confirmation but not the chat turn that follows.
  EXPECT_NE(c.state("chat").find(R"("callingTool":false)"), std::string::npos);
  EXPECT_FALSE(o->finished);  // until the answer has finished
  c.transport.streamEnd(4);
  EXPECT_TRUE(o->finished);
}

// The message id is passed as a plain string here and inside an object in the test above; the
// operation takes both.
TEST(GuidedSetUp, AFailedDecisionStopsAndClearsTheToolMark) {
  Picks c;
  c.engine.dispatch("chat/toggleSelection",
                    R"({"messageId":"assistant-1","type":"area_suggestion","id":"a1"})");
  c.transport.setResponder(routes({
      {"PATCH", "/areas/a1/apply", 500, envelope("null", true)},
      {"GET", "/areas/a2/reject", 200, envelope(R"({"id":"a2"})")},
      {"GET", "/areas/a3/reject", 200, envelope(R"({"id":"a3"})")},
  }));
  // The decisions are sent together, so both rejections go out even though the apply fails. That
  // is why three requests are expected below.
  auto o = c.run("submitSetUpSelections", R"("assistant-1")");
  EXPECT_EQ(o.result, "false");
  EXPECT_EQ(c.transport.size(), 3u);  // no confirmation, no message
  EXPECT_NE(c.state("chat").find(R"("callingTool":false)"), std::string::npos);
}

// A single area is named in quotes, several are counted and listed without quotes, and nodes are
// given by their number alone.
TEST(GuidedSetUp, SummaryTexts) {
  EXPECT_EQ(areasAddedText({"Design"}), "I've added \"Design\" to my knowledge base.");
  EXPECT_EQ(areasAddedText({"Design", "Hobby"}),
            "I've added 2 areas to my knowledge base: Design, Hobby.");
  EXPECT_EQ(nodesAddedText(3), "I've added 3 nodes to my knowledge base.");
}

// Of two suggested nodes, n2 is picked and n1 is not, so one is applied and the other rejected.
// With one approval and the summary message that makes 4 requests.
TEST(GuidedSetUp, NodePicksAreAppliedThenApprovedOneByOne) {
  NewUser c;
  c.access.api().auth.setKbToken(kMindToken);
  c.engine.dispatch(
      "chat/setState",
      R"({"sessionId":"s-1","messages":[{"id":"assistant-1","role":"assistant","content":"","display_events":[
        {"type":"node_suggestion","data":{"node":{"id":"n1","name":"Goals"}}},
        {"type":"node_suggestion","data":{"node":{"id":"n2","name":"Ideas"}}}]}]})");
  c.engine.dispatch("chat/toggleSelection",
                    R"({"messageId":"assistant-1","type":"node_suggestion","id":"n2"})");
  c.transport.setResponder(routes({
      {"PATCH", "/node/n1/reject", 200, envelope(R"({"id":"n1"})")},
      {"PATCH", "/node/n2/apply", 200, envelope(R"({"id":"n2"})")},
      {"POST", "/api/onboarding/action", 200, envelope("{}")},
  }));
  c.start("submitSetUpSelections", R"("assistant-1")");
  c.scheduler.runPending();
  auto p = c.paths();
  ASSERT_EQ(p.size(), 4u);
  // approve_node carries a single node_id, where confirm_areas carries lists of ids and names.
  EXPECT_EQ(c.transport.request(2).body,
            R"({"type":"approve_node","data":{"node_id":"n2"},"session_id":"s-1"})");
  EXPECT_EQ(parseJson(c.transport.request(3).body)["message"].GetString(),
            std::string("I've added 1 nodes to my knowledge base."));
}

TEST(GuidedSetUp, ContinueCompletesTheStepReloadsAndReopensAllAtOnce) {
  NewUser c;
  c.engine.dispatch("knowledgeBases/setKnowledgeBase", R"({"id":"k2","name":"M"})");
  // No responder is set yet, so the three requests counted below must all have been sent without
  // waiting for one another.
  auto o = c.start("continueAfterSetUp");
  auto p = c.paths();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0], "POST /core/onboarding/steps/CORVEXA_AI_V2/complete");
  EXPECT_EQ(p[1], "GET /core/knowledge-base/accessible");
  EXPECT_EQ(p[2], "GET /core/knowledge-base/k2/token");
  // Serves the requests still to come, the mind's content and icons. The three already sent are
  // answered by hand on the next lines.
  c.transport.setResponder(routes(openRoutes("k2")));
  for (size_t i = 0; i < 2; ++i) c.transport.respond(i, 200, envelope("[]"));
  c.transport.respond(2, 200, envelope(R"({"kb_token":")" + kMindToken + R"("})"));
  c.scheduler.runPending();
  EXPECT_EQ(o->result, R"("/k2/library")");

  // Without a current mind there is nothing to reopen, and the path returned is the root.
  NewUser none;
  none.transport.setResponder(routes({}));
  EXPECT_EQ(none.run("continueAfterSetUp").result, R"("/")");
}

}  // namespace
}  // namespace corvexa::engine
