// The assistant's question-and-answer operations over a scripted core API:
// the provisional conversation and what replaces or removes it, follow-ups
// in the open conversation, ratings, loading the list and a conversation,
// and the conversation page's selectors.
#include "corvexa/engine/services/quillarion.h"

#include <gtest/gtest.h>

#include "../support/client_fixture.h"
#include "corvexa/engine/assistant/quillarion_operations.h"

namespace corvexa::engine {
namespace {

using testing::Client;
using testing::envelope;
using testing::routes;

// The payload of an answered question, shared by the first-question and follow-up tests. Its
// documents are keyed by nodeId while the stored history is expected to use id, and "kept" stands
// in for a field unknown to the engine. Its messageCount is 1, so the follow-up test can tell a
// count raised locally from one copied out of the answer.
constexpr const char* kReply =
    R"({"question":"When do we plant?","answer":"Here is what your Mind says","responseId":"r1",)"
    R"("relevantDocuments":[{"nodeId":"n1","score":1},{"nodeId":"n2","score":0.5}],)"
    R"("conversation":{"id":"c9","title":"When do we plant?","createdAt":"2026-01-01T00:00:00.000Z",)"
    R"("updatedAt":"2026-01-01T00:00:00.000Z","messageCount":1,"kept":true}})";

// Holds both tokens that Quillarion::create asks for, so the operations get as far as sending. The
// KB token carries modify false, which shows that asking, rating and loading work with it turned
// off.
struct OpenClient : Client {
  OpenClient() {
    signIn();
    access.api().auth.setKbToken(testing::makeJwt(R"({"kbUuid":"k1","modify":false})"));
  }
  // Parses the slice as it stands now. Later dispatches do not change the result, and values
  // reached through json::member live only as long as the returned document, so callers keep it in
  // a local.
  json::Document slice() { return testing::parseJson(state("quillarion")); }
  std::vector<std::string> listedIds() {
    std::vector<std::string> out;
    json::Document s = slice();
    for (const auto& c : (*json::member(s, "conversations")).GetArray()) {
      out.push_back(json::getString(c, "id"));
    }
    return out;
  }
  std::string openId() {
    json::Document s = slice();
    const json::Value* open = json::member(s, "conversation");
    // A conversation that is absent or not an object reads as an empty string, which the failure
    // tests use to say that nothing is open.
    return open && open->IsObject() ? json::getString(*open, "id") : "";
  }
};

// The order of the two checks matters: without a sign-in the first message wins although the KB
// token is missing too, and only after signIn does the second one show.
TEST(QuillarionService, NeedsBothTokens) {
  Client c;
  EXPECT_EQ(Quillarion::create(c.access.api()).status().message(),
            "Please use the Authenticator service first");
  c.signIn();
  EXPECT_EQ(Quillarion::create(c.access.api()).status().message(),
            "Answering questions requires a KB token");
}

TEST(AnswerQuestion, ANewConversationIsProvisionalUntilTheAnswerReplacesIt) {
  OpenClient c;
  // An earlier entry is put in the list first so that positions can be checked: the provisional
  // conversation must go in front of it, and its replacement must take that same place.
  c.engine.dispatch("quillarion/setConversations", R"([{"id":"old","title":"Earlier"}])");
  // With no responder set, the request stays unanswered after start, which leaves the provisional
  // state open to inspection until respond is called below.
  auto o = c.start("answerQuestion", R"({"question":"When do we plant?","localDate":"3.1.2027"})");
  EXPECT_EQ(c.access.busy().toJson("quillarion"), R"({"state":true,"type":"answering_question"})");
  // The provisional id is the current time in milliseconds written in decimal, so the fixed clock
  // makes it predictable.
  const std::string provisional = std::to_string(testing::kNowMs);
  EXPECT_EQ(c.listedIds(), (std::vector<std::string>{provisional, "old"}));
  json::Document s = c.slice();
  const json::Value& head = (*json::member(s, "conversations"))[0];
  // The title is made from the localDate argument as it was given, not from the engine's own
  // clock, which stands in 2023.
  EXPECT_EQ(json::getString(head, "title"), "Conversation from 3.1.2027");
  // The count already includes the question being asked, while the history stays empty until the
  // answer brings both entries.
  EXPECT_EQ(json::getNumber(head, "messageCount"), 1);
  EXPECT_EQ(c.openId(), provisional);
  EXPECT_EQ(json::member(*json::member(s, "conversation"), "history")->Size(), 0u);

  ASSERT_EQ(c.transport.size(), 1u);
  const auto& sent = c.transport.request(0);
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.url, "https://api.test/core/rag-pg/question");
  // Neither localDate nor the provisional id is sent: the first serves only the local title, and
  // the server has to give the conversation its real id.
  EXPECT_EQ(sent.body, R"({"question":"When do we plant?"})");
  EXPECT_TRUE(findHeader(sent.headers, "X-Zelph-KB-Token"));
  c.transport.respond(0, 200, envelope(kReply));
  c.scheduler.runPending();

  ASSERT_TRUE(o->finished);
  // Compared as parsed JSON, so the order of members does not matter. The caller gets the answer
  // as the server sent it, still with relevantDocuments and nodeId.
  EXPECT_EQ(testing::parseJson(o->result), testing::parseJson(kReply));
  EXPECT_EQ(c.listedIds(), (std::vector<std::string>{"c9", "old"}));
  // Replacing s ends the life of the values that head refers to, so head must not be read from
  // here on.
  s = c.slice();
  const json::Value& open = *json::member(s, "conversation");
  EXPECT_EQ(json::getString(open, "id"), "c9");
  EXPECT_TRUE(json::getBool(open, "kept")) << "unknown fields survive";
  // The question and the answer enter the history together. Each relevant document is stored under
  // suggestedDocuments with its nodeId renamed to id: {"nodeId":"n1","score":1} becomes
  // {"id":"n1","score":1}.
  EXPECT_EQ(json::stringify(*json::member(open, "history")),
            R"([{"role":"user","content":"When do we plant?"},)"
            R"({"role":"assistant","content":"Here is what your Mind says","responseId":"r1",)"
            R"("suggestedDocuments":[{"id":"n1","score":1},{"id":"n2","score":0.5}]}])");
  EXPECT_EQ(c.access.busy().toJson("quillarion"), R"({"state":false,"type":null})");
  // The onboarding step of asking the assistant is completed.
  bool completed = false;
  // Request 0 is the question itself, so the search starts at 1. The step's name is accepted in
  // the address or in the body, which keeps the test free of how the step is reported.
  for (size_t i = 1; i < c.transport.size(); ++i) {
    completed = completed ||
                c.transport.request(i).url.find("ASK_AI_QUESTION") != std::string::npos ||
                c.transport.request(i).body.find("ASK_AI_QUESTION") != std::string::npos;
  }
  EXPECT_TRUE(completed);
}

// The dividing line is whether the request succeeded, not whether the answer was usable. A 500, a
// 400 or no response takes the provisional entry away; a 200 lacking the answer text, the
// conversation or the data leaves it. The caller gets null in all six cases.
TEST(AnswerQuestion, AFailedRequestRemovesTheProvisionalConversationAMissingAnswerDoesNot) {
  struct Case {
    const char* name;
    int status;  // 0: no answer at all
    std::string body;
    bool stays;
  } cases[] = {
      {"server error", 500, R"({"msg":[],"err":true,"data":null})", false},
      {"refused", 400, R"({"msg":["Conversation not found"],"err":true,"data":null})", false},
      {"no response", 0, "", false},
      {"no answer", 200, envelope(R"({"question":"q","answer":"","conversation":{"id":"c1"}})"),
       true},
      {"no conversation", 200, envelope(R"({"question":"q","answer":"a"})"), true},
      {"no data", 200, envelope("null"), true},
  };
  for (const auto& k : cases) {
    OpenClient c;
    c.transport.setResponder(routes({{"POST", "/rag-pg/question", k.status, k.body}}));
    auto o = c.run("answerQuestion", R"({"question":"q"})");
    EXPECT_EQ(o.result, "null") << k.name;
    const std::string provisional = std::to_string(testing::kNowMs);
    // The provisional entry is the only one in the list here, so removing it must leave the list
    // empty, and the open conversation must go with it.
    EXPECT_EQ(c.listedIds(),
              k.stays ? std::vector<std::string>{provisional} : std::vector<std::string>{})
        << k.name;
    EXPECT_EQ(c.openId(), k.stays ? provisional : "") << k.name;
  }
}

TEST(AnswerQuestion, AFollowUpIsAppendedToTheOpenConversationOnly) {
  // The same answer arrives twice: once with c9 still open, and once after the user has moved to
  // c8 while waiting.
  for (bool stillOpen : {true, false}) {
    OpenClient c;
    // c9 is second in the list, so the test also shows that a follow-up neither moves it to the
    // front nor touches c8's count.
    c.engine.dispatch("quillarion/setConversations",
                      R"([{"id":"c8","messageCount":4},{"id":"c9","messageCount":1}])");
    c.engine.dispatch(
        "quillarion/setConversation",
        R"({"id":"c9","history":[{"role":"user","content":"First"},{"role":"assistant","content":"A","responseId":"r0"}]})");
    auto o = c.start("answerQuestion", R"({"question":"and in April?","conversationId":"c9"})");
    EXPECT_EQ(c.transport.request(0).body, R"({"question":"and in April?","conversationId":"c9"})");
    EXPECT_EQ(c.listedIds(), (std::vector<std::string>{"c8", "c9"})) << "no provisional entry";
    if (!stillOpen) c.engine.dispatch("quillarion/setConversation", R"({"id":"c8","history":[]})");
    c.transport.respond(0, 200, envelope(kReply));
    c.scheduler.runPending();
    // The caller still gets the answer when another conversation has been opened in the meantime;
    // only the stored state is left alone.
    ASSERT_NE(o->result, "null");
    json::Document s = c.slice();
    const json::Value& open = *json::member(s, "conversation");
    const json::Value& list = *json::member(s, "conversations");
    if (stillOpen) {
      // Two entries were there and the question and its answer add two, so the new answer, r1, is
      // at index 3.
      EXPECT_EQ(json::member(open, "history")->Size(), 4u);
      EXPECT_EQ(json::getString((*json::member(open, "history"))[3], "responseId"), "r1");
      // The count goes from 1 to 2, one per question rather than one per history entry. The answer
      // itself says 1, so the value is raised locally.
      EXPECT_EQ(json::getNumber(list[1], "messageCount"), 2);
    } else {
      EXPECT_EQ(json::getString(open, "id"), "c8");
      EXPECT_EQ(json::member(open, "history")->Size(), 0u);
      EXPECT_EQ(json::getNumber(list[1], "messageCount"), 1);
    }
    EXPECT_EQ(json::getNumber(list[0], "messageCount"), 4);
  }
}

// A mark depends on the request's success and a report on getting data back. With "no data" both
// happen: the 200 sets the rating, yet the empty payload is reported as an error.
TEST(RateResponse, MarksTheOpenConversationsEntryUnlessTheRequestFails) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    const char* rating;  // of r1 afterwards; "" none
    std::vector<std::string> reports;
  } cases[] = {
      {"rated", 200, envelope(R"({"responseId":"r1","rating":"like"})"), "like", {}},
      {"no data",
       200,
       envelope("null"),
       "like",
       {"error: Something went wrong, please try again later"}},
      {"refused",
       400,
       R"({"msg":[],"err":true,"data":null})",
       "",
       {"error: Something went wrong, please try again later"}},
  };
  for (const auto& k : cases) {
    OpenClient c;
    c.engine.dispatch(
        "quillarion/setConversation",
        R"({"id":"c9","history":[{"role":"user","content":"q"},{"role":"assistant","content":"a","responseId":"r1"}]})");
    c.transport.setResponder(routes({{"PATCH", "/rag-pg/response/r1/rate", k.status, k.body}}));
    auto o =
        c.start("rateResponse", R"({"responseId":"r1","conversationId":"c9","rating":"like"})");
    // The answer is delivered by runPending, so the busy state can still be seen between start and
    // that call.
    EXPECT_EQ(c.access.busy().toJson("quillarion"), R"({"state":true,"type":"rate_response"})");
    c.scheduler.runPending();
    EXPECT_EQ(o->reports, k.reports) << k.name;
    EXPECT_EQ(c.transport.request(0).body, R"({"rating":"like"})");
    json::Document s = c.slice();
    // Entry 1 is the answer r1. getString gives an empty string for a missing rating, which is
    // what the table's "" relies on.
    const json::Value& entry = (*json::member(*json::member(s, "conversation"), "history"))[1];
    EXPECT_EQ(json::getString(entry, "rating"), k.rating) << k.name;
  }
  // Another conversation is open: nothing is marked; a second like is sent
  // again (a rating is never withdrawn).
  OpenClient c;
  // This history also holds an r1, but under c8, while the request names c9. A matching responseId
  // alone must therefore not be enough to mark an entry.
  c.engine.dispatch(
      "quillarion/setConversation",
      R"({"id":"c8","history":[{"role":"assistant","content":"a","responseId":"r1"}]})");
  c.transport.setResponder(
      routes({{"PATCH", "/rag-pg/response/r1/rate", 200, envelope(R"({"responseId":"r1"})")}}));
  for (int i = 0; i < 2; ++i) {
    c.run("rateResponse", R"({"responseId":"r1","conversationId":"c9","rating":"like"})");
  }
  EXPECT_EQ(c.transport.size(), 2u);
  // Searching the text of the whole slice would catch a rating set on any entry, not just on the
  // one looked at.
  EXPECT_EQ(c.state("quillarion").find("rating"), std::string::npos);
}

// An empty payload with status 200 counts as an empty list and clears what was stored, whereas a
// failed request leaves the stale entry in place.
TEST(GetConversations, LoadsTheListOrKeepsItOnFailure) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::vector<std::string> ids;
  } cases[] = {
      {"listed", 200, envelope(R"([{"id":"a"},{"id":"b"}])"), {"a", "b"}},
      {"no data", 200, envelope("null"), {}},
      {"failed", 500, R"({"msg":[],"err":true,"data":null})", {"stale"}},
  };
  for (const auto& k : cases) {
    OpenClient c;
    c.engine.dispatch("quillarion/setConversations", R"([{"id":"stale"}])");
    c.transport.setResponder(routes({{"GET", "/rag-pg/conversations", k.status, k.body}}));
    auto o = c.start("getConversations");
    EXPECT_EQ(c.access.busy().toJson("quillarion"), R"({"state":true,"type":"get_conversations"})");
    c.scheduler.runPending();
    EXPECT_EQ(c.listedIds(), k.ids) << k.name;
  }
}

// The slash in "c/1" has to reach the path as %2F, or it would read as a further path segment. The
// id may be given in an object or as a bare string, as the two calls show.
TEST(GetConversation, OpensTheDetailOrClosesItOnFailure) {
  OpenClient c;
  c.transport.setResponder(
      routes({{"GET", "/rag-pg/conversation/c%2F1", 200, envelope(R"({"id":"c/1","history":[]})")},
              {"GET", "/rag-pg/conversation/gone", 400, R"({"msg":[],"err":true,"data":null})"}}));
  auto o = c.run("getConversation", R"({"id":"c/1"})");
  EXPECT_EQ(o.result, R"({"id":"c/1","history":[]})");
  EXPECT_EQ(c.openId(), "c/1");
  o = c.run("getConversation", R"("gone")");
  EXPECT_EQ(o.result, "null");
  // c/1 was open before this call, so the empty id shows that a failed load closes the
  // conversation instead of leaving the former one on the page.
  EXPECT_EQ(c.openId(), "");
}

TEST(QuillarionSelectors, FilterRelatedItemsAndTheStrip) {
  OpenClient c;
  c.engine.dispatch("quillarion/setConversations",
                    R"([{"id":"1","title":"Garden plans"},{"id":"2","title":"Travel"},)"
                    R"({"id":"3","title":"ÉTÉ garden"}])");
  EXPECT_EQ(c.engine.select("filterConversations", R"({"search":"GARDEN"})"),
            R"([{"id":"1","title":"Garden plans"},{"id":"3","title":"ÉTÉ garden"}])");
  // Matching ignores case beyond ASCII too: "été" has to find "ÉTÉ", which lowering single bytes
  // would miss.
  EXPECT_EQ(c.engine.select("filterConversations", R"({"search":"été"})"),
            R"([{"id":"3","title":"ÉTÉ garden"}])");
  EXPECT_EQ(c.engine.select("filterConversations", R"({"search":""})").find("Travel") !=
                std::string::npos,
            true);

  c.engine.dispatch("nodes/setNodes",
                    R"({"nodes":[{"id":"a","name":"A"},{"id":"b","name":"B"},)"
                    R"({"id":"p","name":"P","suggestion":true,"applied":false}]})");
  // In the client's order, pending suggestions and unloaded items left out.
  json::Document related =
      testing::parseJson(c.engine.select("relatedItems", R"({"ids":["b","missing","p","a"]})"));
  // The ids were asked for as b, missing, p, a. Checking the size with ASSERT stops the test
  // before an index could run past a shorter list.
  ASSERT_EQ(related.Size(), 2u);
  EXPECT_EQ(json::getString(related[0], "id"), "a");
  EXPECT_EQ(json::getString(related[1], "id"), "b");

  // The offset is 300 for each index, so index 2 gives 600. An index past the end is held at the
  // last item: with 3 items, 9 becomes 2 and gives the same controls as 2. A single item needs no
  // arrows.
  struct Strip {
    int count, index;
    const char* controls;
  } strips[] = {
      {1, 0, R"({"arrows":false,"back":false,"forward":false,"index":0,"offset":0,"fade":false})"},
      {3, 0, R"({"arrows":true,"back":false,"forward":true,"index":0,"offset":0,"fade":false})"},
      {3, 2, R"({"arrows":true,"back":true,"forward":false,"index":2,"offset":600,"fade":true})"},
      {3, 9, R"({"arrows":true,"back":true,"forward":false,"index":2,"offset":600,"fade":true})"},
  };
  for (const auto& s : strips) {
    EXPECT_EQ(c.engine.select("relatedStrip", "{\"count\":" + std::to_string(s.count) +
                                                  ",\"index\":" + std::to_string(s.index) + "}"),
              s.controls);
  }
  // The month is padded to two digits and the day is not, as 1.01.1970 shows.
  EXPECT_EQ(dayMonthYear(testing::kNowMs), "14.11.2023");
  EXPECT_EQ(dayMonthYear(0), "1.01.1970");
}

}  // namespace
}  // namespace corvexa::engine
