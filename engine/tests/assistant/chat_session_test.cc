// The streamed chat through the engine's operations, over the scripted
// transport in virtual time.
#include "corvexa/engine/assistant/chat_session.h"

#include <gtest/gtest.h>

#include "../support/client_fixture.h"

namespace corvexa::engine {
namespace {

using namespace testing;

// Builds one server-sent event: a single data line, ended by the blank line that separates events.
// The data argument goes in as it is, so it must be valid JSON, such as "{}" for an empty object.
std::string event(const std::string& type, const std::string& data) {
  return R"(data: {"responseType":")" + type + R"(","data":)" + data + "}\n\n";
}

// The test clock stands at 1700000000 seconds, so an exp of 1900000000 is still far ahead and the
// token counts as current throughout.
const std::string kMindToken = makeJwt(R"({"exp":1900000000,"kbUuid":"kb-1","modify":true})");

// A signed-in client that also holds a mind token, since a chat request carries both: the user's
// in Authorization and the mind's in X-Zelph-KB-Token.
struct Chat : Client {
  Chat() {
    signIn();
    EXPECT_TRUE(access.api().auth.setKbToken(kMindToken).isOk());
  }
  json::Document chat() { return parseJson(state("chat")); }
  // The document from chat() is a temporary that lives to the end of this expression. That is long
  // enough for stringify to build its own string; a pointer to the member kept for longer would
  // dangle, which is why the helpers below hold the document in a local.
  std::string field(const char* name) { return json::stringify(*json::member(chat(), name)); }
  // The content of message `i`.
  std::string content(size_t i) {
    auto c = chat();
    return json::getString((*json::member(c, "messages"))[static_cast<rapidjson::SizeType>(i)],
                           "content");
  }
  bool streaming() {
    auto c = chat();
    return json::getBool(*json::member(c, "loading"), "streaming");
  }
  // The text is placed into the JSON without escaping, so it must not contain quotes or
  // backslashes.
  std::shared_ptr<Outcome> send(const std::string& text) {
    return start("sendMessage", R"({"text":")" + text + R"("})");
  }
};

TEST(ChatSession, SendsOneStreamedRequestWithExactlyItsThreeHeaders) {
  Chat c;
  auto sent = c.send("start");
  ASSERT_EQ(c.transport.size(), 1u);
  const auto& e = c.transport.exchanges()[0];
  EXPECT_TRUE(e.streaming);
  EXPECT_EQ(e.request.method, "POST");
  EXPECT_EQ(e.request.url, "http://127.0.0.1:8080/api/onboarding/chat");
  EXPECT_EQ(e.request.timeoutMs, 0);
  // The whole set is compared, so an additional header fails the test just as a missing one does.
  HttpHeaders expected = {{"Authorization", "Bearer " + *c.access.api().auth.userToken()},
                          {"X-Zelph-KB-Token", kMindToken},
                          {"Content-Type", "application/json"}};
  EXPECT_EQ(e.request.headers, expected);
  // Before the server has named a session, session_id is left out of the body, not sent as null.
  // The second request below has it, because a session_id event came in between.
  EXPECT_EQ(e.request.body, R"({"message":"start","stream":true})");
  // The user's message and the empty answer are shown at once.
  auto chat = c.chat();
  const auto& messages = *json::member(chat, "messages");
  ASSERT_EQ(messages.Size(), 2u);
  // Message ids are the role plus the clock in milliseconds. 1700000000000 is the same instant as
  // the timestamp 2023-11-14T22:13:20.000Z checked below.
  EXPECT_EQ(json::getString(messages[0], "id"), "user-1700000000000");
  EXPECT_EQ(json::getString(messages[0], "content"), "start");
  EXPECT_EQ(json::getString(messages[0], "timestamp"), "2023-11-14T22:13:20.000Z");
  EXPECT_EQ(json::getString(messages[1], "id"), "assistant-1700000000000");
  EXPECT_EQ(json::getString(messages[1], "content"), "");
  EXPECT_TRUE(c.streaming());

  c.transport.streamChunk(0, event("session_id", R"({"sessionId":"s-1"})"));
  c.transport.streamChunk(0, event("stream_complete", "{}"));
  EXPECT_TRUE(sent->finished);
  // Moves the clock on, so that the second answer's id, made from the time, differs from the first
  // one's.
  c.scheduler.advance(5);
  auto hidden = c.start("sendMessage", R"({"text":"next","hideUserMessage":true})");
  ASSERT_EQ(c.transport.size(), 2u);
  EXPECT_EQ(c.transport.request(1).body, R"({"message":"next","stream":true,"session_id":"s-1"})");
  // A hidden message adds only the answer.
  EXPECT_EQ(json::member(c.chat(), "messages")->Size(), 3u);
}

// Feeds one stream a series of events whose effects add up, then checks the state once at the end.
// The order matters: text arrives before and after a tool call, and the tool's completion has to
// find the entry made by its start.
TEST(ChatSession, EventTable) {
  Chat c;
  auto sent = c.send("hi");
  struct Step {
    std::string bytes;
    const char* what;
  } steps[] = {
      {event("session_id", R"({"sessionId":"s-9"})"), "session"},
      {event("text", R"({"content":"Hello "})"), "text"},
      {event("text", R"({})"), "text without content"},
      {event(
           "tool_call_started",
           R"({"toolCallId":"t1","toolName":"suggest_areas","displayName":"Preparing area suggestions","args":{"purpose":"work"}})"),
       "tool started"},
      {event("text", R"({"content":"world"})"), "more text"},
      {event("tool_call_completed",
             R"({"toolCallId":"t1","toolName":"suggest_areas","result":{"count":2}})"),
       "tool completed"},
      {event("display_event",
             R"({"type":"area_suggestion","data":{"area":{"id":"a1","name":"Design"}}})"),
       "display event"},
      {event("something_new", R"({"x":1})"), "unknown type"},
      {"data: {not json\n\n", "bad data"},
      {"event: other\n" + event("text", R"({"content":"IGNORED"})"), "other event name"},
  };
  // streamChunk returns false once a stream is closed, so this also shows that neither an unknown
  // type nor unreadable JSON ends the stream.
  for (const auto& s : steps) ASSERT_TRUE(c.transport.streamChunk(0, s.bytes)) << s.what;
  // "Hello " and "world" are joined across the tool call between them. The text event without
  // content adds nothing, and the one under another event name is dropped although its data is
  // well formed.
  EXPECT_EQ(c.content(1), "Hello world");
  EXPECT_EQ(c.field("sessionId"), R"("s-9")");
  // Start and completion share the id t1 and end up as one entry: the display name and args come
  // from the start, the status and result from the completion.
  EXPECT_EQ(
      c.field("toolCalls"),
      R"([{"id":"t1","toolName":"suggest_areas","displayName":"Preparing area suggestions","status":"completed","timestamp":"2023-11-14T22:13:20.000Z","args":{"purpose":"work"},"result":{"count":2}}])");
  EXPECT_EQ(c.field("displayEvents"),
            R"([{"type":"area_suggestion","data":{"area":{"id":"a1","name":"Design"}}}])");
  // A display event is kept twice, in the chat's own list and on the answer being written, and
  // both must hold the same.
  auto chat = c.chat();
  EXPECT_EQ(json::stringify(*json::member((*json::member(chat, "messages"))[1], "display_events")),
            c.field("displayEvents"));
  // The tool's completion has cleared callingTool, while streaming lasts until stream_complete.
  EXPECT_EQ(c.field("loading"), R"({"streaming":true,"callingTool":false,"uploading":false})");
  EXPECT_FALSE(sent->finished);
  EXPECT_FALSE(c.console.empty());  // the bad data was logged

  c.transport.streamChunk(0, event("stream_complete", "{}"));
  EXPECT_TRUE(sent->finished);
  EXPECT_FALSE(c.streaming());
  // No streamEnd was sent: the engine itself lets go of the connection on stream_complete.
  EXPECT_EQ(c.transport.pendingCount(), 0u);  // the stream is closed
}

// The two flags are independent: a tool call switches callingTool on and off while streaming stays
// true. The completion carries nothing but the call's id, which is enough to match it.
TEST(ChatSession, ToolCallStartSetsCallingToolUntilItCompletes) {
  Chat c;
  c.send("hi");
  c.transport.streamChunk(
      0,
      event("tool_call_started", R"({"toolCallId":"t1","toolName":"x","displayName":"Working"})"));
  EXPECT_EQ(c.field("loading"), R"({"streaming":true,"callingTool":true,"uploading":false})");
  c.transport.streamChunk(0, event("tool_call_completed", R"({"toolCallId":"t1"})"));
  EXPECT_EQ(c.field("loading"), R"({"streaming":true,"callingTool":false,"uploading":false})");
}

TEST(ChatSession, ADisplayEventRecreatesAnAnswerThatWasRemoved) {
  Chat c;
  c.send("hi");
  // Empties the list in the middle of the stream, so the next display event finds no answer to
  // attach to.
  c.engine.dispatch("chat/setMessages", "[]");
  c.transport.streamChunk(0, event("display_event", R"({"type":"options","data":{"options":[]}})"));
  auto chat = c.chat();
  const auto& messages = *json::member(chat, "messages");
  // Only the answer comes back, not the user's message. The display event that caused this must be
  // on it as well.
  ASSERT_EQ(messages.Size(), 1u);
  EXPECT_EQ(json::getString(messages[0], "id"), "assistant-1700000000000");
  EXPECT_EQ(json::getString(messages[0], "role"), "assistant");
  EXPECT_EQ(json::member(messages[0], "display_events")->Size(), 1u);
}

TEST(ChatSession, AResponseThatEndsWithoutCompletionStillFinishes) {
  Chat c;
  auto first = c.send("hi");
  c.transport.streamChunk(0, event("text", R"({"content":"Partial"})"));
  // The last event has no separator: it is taken when the response ends.
  c.transport.streamChunk(0, R"(data: {"responseType":"text","data":{"content":" end"}})");
  // Ending the response hands over the buffered event, so " end" is added to "Partial" before the
  // send finishes.
  c.transport.streamEnd(0);
  EXPECT_TRUE(first->finished);
  EXPECT_EQ(c.content(1), "Partial end");
  EXPECT_FALSE(c.streaming());
  // A second request can go out only if the streaming mark was cleared; otherwise the message
  // would be ignored.
  c.send("again");
  EXPECT_EQ(c.transport.size(), 2u);
}

// Four ways for the connection to fail, all with the same result: the send finishes, the error is
// set, the answer shows the general failure text, nothing stays pending and a new message may be
// sent.
TEST(ChatSession, ConnectionErrors) {
  struct Case {
    const char* name;
    std::function<void(ScriptedTransport&)> fail;
  } cases[] = {
      {"status outside 2xx", [](ScriptedTransport& t) { t.streamHead(0, 401); }},
      {"server error with a body",
       [](ScriptedTransport& t) { t.answer(0, ScriptedTransport::response(500, "oops")); }},
      {"no response", [](ScriptedTransport& t) { t.streamFail(0, "connection refused"); }},
      {"broken after some text",
       [](ScriptedTransport& t) {
         // Some of the answer is already shown when the connection breaks. The shared checks below
         // expect the failure text in its place, not after it.
         t.streamChunk(0, event("text", R"({"content":"Half"})"));
         t.streamFail(0);
       }},
  };
  for (const auto& k : cases) {
    Chat c;
    auto sent = c.send("hi");
    k.fail(c.transport);
    EXPECT_TRUE(sent->finished) << k.name;
    EXPECT_EQ(c.field("error"), R"("Connection error")") << k.name;
    EXPECT_EQ(c.content(1), kSomethingWentWrong) << k.name;
    EXPECT_FALSE(c.streaming()) << k.name;
    EXPECT_EQ(c.transport.pendingCount(), 0u) << k.name;
    c.send("again");
    EXPECT_EQ(c.transport.size(), 2u) << k.name;
  }
}

// An error event differs from a broken connection: it shows the server's own text and finishes the
// send, but does not close the stream.
TEST(ChatSession, AnErrorEventShowsItsTextAndLeavesTheStreamOpen) {
  Chat c;
  auto sent = c.send("hi");
  c.transport.streamChunk(0, event("text", R"({"content":"Thinking about"})"));
  c.transport.streamChunk(0, event("tool_call_started", R"({"toolCallId":"t","toolName":"x"})"));
  c.transport.streamChunk(0, event("error", R"({"error":"The assistant is unavailable"})"));
  EXPECT_TRUE(sent->finished);
  EXPECT_EQ(c.content(1), "The assistant is unavailable");
  EXPECT_EQ(c.field("error"), R"("The assistant is unavailable")");
  // The tool call never completed, so the error event has to clear callingTool as well as
  // streaming.
  EXPECT_EQ(c.field("loading"), R"({"streaming":false,"callingTool":false,"uploading":false})");
  EXPECT_EQ(c.transport.pendingCount(), 1u);
  // Its end keeps the error text in place of the answer.
  c.transport.streamEnd(0);
  EXPECT_EQ(c.content(1), "The assistant is unavailable");

  // A new message may go at once; it closes a stream still open.
  Chat d;
  d.send("hi");
  d.transport.streamChunk(0, event("error", R"({"error":"x"})"));
  // Streaming is already false here, so the message is accepted, and the old exchange is aborted
  // to make way for it. The new turn also clears the earlier error.
  d.send("again");
  EXPECT_TRUE(d.transport.exchanges()[0].aborted);
  EXPECT_EQ(d.field("error"), "null");
  EXPECT_TRUE(d.streaming());
}

// The ignored message still finishes its operation at once, so a caller waiting on it does not
// hang. No request goes out and the list keeps the two messages of the first turn.
TEST(ChatSession, ASecondMessageWhileStreamingIsIgnored) {
  Chat c;
  c.send("one");
  auto second = c.send("two");
  EXPECT_TRUE(second->finished);
  EXPECT_EQ(c.transport.size(), 1u);
  EXPECT_EQ(c.console.back(), kAlreadyStreaming);
  EXPECT_EQ(json::member(c.chat(), "messages")->Size(), 2u);
}

TEST(ChatSession, StopKeepsTheTextAndResetEmptiesTheSession) {
  Chat c;
  auto sent = c.send("hi");
  c.transport.streamChunk(0, event("session_id", R"({"sessionId":"s-1"})"));
  c.transport.streamChunk(0, event("text", R"({"content":"So far"})"));
  c.run("stopStreaming");
  EXPECT_TRUE(sent->finished);
  EXPECT_TRUE(c.transport.exchanges()[0].aborted);
  EXPECT_FALSE(c.streaming());
  EXPECT_EQ(c.content(1), "So far");
  // False shows that the aborted exchange takes no more bytes, so late text cannot reach the
  // answer.
  EXPECT_FALSE(c.transport.streamChunk(0, event("text", R"({"content":"late"})")));
  EXPECT_EQ(c.content(1), "So far");

  c.send("more");
  // Gives the reset a selection to clear, next to the messages, the session id and the open
  // stream.
  c.engine.dispatch("chat/setSelections", R"([{"messageId":"m","id":"a","applied":true}])");
  c.run("resetSession");
  EXPECT_TRUE(c.transport.exchanges()[1].aborted);
  // Compared as one string, so every field has to be back at its empty value and in this order.
  EXPECT_EQ(
      c.state("chat"),
      R"({"messages":[],"sessionId":null,"toolCalls":[],"displayEvents":[],"loading":{"streaming":false,"callingTool":false,"uploading":false},"error":null,"selections":[]})");
  c.send("fresh");
  // The body without session_id shows that s-1 was forgotten; stopping alone does not do that.
  EXPECT_EQ(c.transport.request(2).body, R"({"message":"fresh","stream":true})");
}

TEST(ChatSession, AnExpiredTokenIsRefreshedFirst) {
  Chat c;
  // The token's expiry equals the current time, and that already counts as expired.
  c.access.api().auth.setUserToken(jwtExpiring(kNowSec, "old"));
  c.access.api().auth.setRefreshToken("rt-1");
  std::string fresh = jwtExpiring(kNowSec + 3600, "fresh");
  // Answers the refresh call alone. For other requests it returns nullopt, which leaves the chat
  // request waiting, so its headers can be read below.
  c.transport.setResponder([fresh](const HttpRequest& r) -> std::optional<TransportResult> {
    if (r.url.find("/auth/refreshToken") == std::string::npos) return std::nullopt;
    return ScriptedTransport::response(
        200, envelope(R"({"id_token":")" + fresh + R"(","access_token":"acc-2"})"));
  });
  c.send("hi");
  c.scheduler.runPending();
  // The refresh is request 0 and the chat request 1. The chat request must wait for the answer,
  // since it carries the new token.
  ASSERT_EQ(c.transport.size(), 2u);
  EXPECT_EQ(*findHeader(c.transport.request(1).headers, "Authorization"), "Bearer " + fresh);
}

TEST(ChatSession, WithoutAnyTokenTheUserIsSignedOut) {
  Chat c;
  c.engine.dispatch("session/authenticate",
                    R"({"id_token":"","access_token":"","refresh_token":"r"})");
  c.access.api().auth.clear();
  c.engine.dispatch("session/logout", "null");
  // With no token to send and none to refresh with, the operation finishes before anything reaches
  // the transport.
  auto sent = c.send("hi");
  EXPECT_TRUE(sent->finished);
  EXPECT_EQ(c.transport.size(), 0u);
  EXPECT_EQ(c.state("session").find("refreshToken"), std::string::npos);
  // The guard is down again.
  c.signIn();
  c.send("hi");
  EXPECT_EQ(c.transport.size(), 1u);
}

// Follows an action through its three outcomes: refused locally without a session, failed by the
// server, and accepted. Failure keeps the tool calls and success empties them.
TEST(ChatSession, ToolActions) {
  Chat c;
  auto none = c.run("handleToolAction", R"({"type":"confirm_areas","data":{}})");
  EXPECT_EQ(none.result, R"({"ok":false,"error":"No active session"})");
  EXPECT_EQ(c.transport.size(), 0u);

  // A complete turn that leaves a session id and one finished tool call, which the action needs
  // and the later checks look for.
  c.send("hi");
  c.transport.streamChunk(0, event("session_id", R"({"sessionId":"s-1"})"));
  c.transport.streamChunk(0, event("tool_call_started", R"({"toolCallId":"t","toolName":"x"})"));
  c.transport.streamChunk(0, event("tool_call_completed", R"({"toolCallId":"t"})"));
  c.transport.streamChunk(0, event("stream_complete", "{}"));

  auto refused = c.start("handleToolAction", R"({"type":"approve_node","data":{"node_id":"n1"}})");
  ASSERT_EQ(c.transport.size(), 2u);
  const HttpRequest& r = c.transport.request(1);
  EXPECT_EQ(r.url, "http://127.0.0.1:8080/api/onboarding/action");
  // The session id is added after the caller's own fields; the caller does not pass it.
  EXPECT_EQ(r.body, R"({"type":"approve_node","data":{"node_id":"n1"},"session_id":"s-1"})");
  EXPECT_EQ(r.headers.size(), 3u);
  EXPECT_EQ(c.field("loading"), R"({"streaming":false,"callingTool":true,"uploading":false})");
  // The error shown is built from the status, "HTTP 409: Conflict", and not from the msg in the
  // body.
  c.transport.respond(1, 409, R"({"msg":["session expired"],"err":true,"data":null})");
  EXPECT_EQ(refused->result, R"({"ok":false,"error":"HTTP 409: Conflict"})");
  EXPECT_EQ(c.field("error"), R"("HTTP 409: Conflict")");
  EXPECT_EQ(c.field("loading"), R"({"streaming":false,"callingTool":false,"uploading":false})");
  EXPECT_EQ(json::member(c.chat(), "toolCalls")->Size(), 1u);  // kept after a failure

  auto accepted = c.start("handleToolAction", R"({"type":"approve_node","data":{"node_id":"n1"}})");
  // Checked before the answer arrives: starting a new action is what clears the previous error.
  EXPECT_EQ(c.field("error"), "null");
  c.transport.respond(2, 200, envelope(R"({"accepted":true})"));
  EXPECT_EQ(accepted->result, R"({"ok":true,"error":null})");
  EXPECT_EQ(c.field("toolCalls"), "[]");
}

// The whole turn, split between two pieces at every byte, reaches the same
// state as when it comes in one piece.
TEST(ChatSession, ASplitTurnReachesTheSameState) {
  // Mixes what a stream parser has to cope with: events ended by LF, CRLF and bare CR pairs, a
  // ping comment, one JSON value spread over two data lines, and characters of two and four bytes.
  // The two data lines are joined by a newline, which JSON allows between members.
  std::string turn =
      event("session_id", R"({"sessionId":"s_3kq9"})") +
      event("text", R"({"content":"Hi, I'm **Quillarion**. "})") + ": ping\r\n\r\n" +
      "data: {\"responseType\":\"text\",\r\ndata: \"data\":{\"content\":\"Caf\xC3\xA9 "
      "\xF0\x9F\x98\x80?\"}}\r\r" +
      event(
          "display_event",
          R"({"type":"options","data":{"allow_multiple":false,"options":[{"id":"study","value":"Studies and courses","label":"Studies"}]}})") +
      event("stream_complete", "{}");
  std::string whole;
  {
    Chat c;
    c.send("start");
    c.transport.streamChunk(0, turn);
    // The clock stands still in these tests, so ids and timestamps are equal in every run and the
    // states can be compared as strings.
    whole = c.state("chat");
    EXPECT_EQ(c.content(1), "Hi, I'm **Quillarion**. Caf\xC3\xA9 \xF0\x9F\x98\x80?");
  }
  // From 1 to size - 1, so neither piece is empty. Some cuts fall inside a character, between CR
  // and LF, or between the two line ends that close an event.
  for (size_t cut = 1; cut < turn.size(); ++cut) {
    Chat c;
    c.send("start");
    c.transport.streamChunk(0, turn.substr(0, cut));
    c.transport.streamChunk(0, turn.substr(cut));
    // The single-piece run had no streamEnd, so this also checks that an end after stream_complete
    // changes nothing.
    c.transport.streamEnd(0);
    ASSERT_EQ(c.state("chat"), whole) << "split at " << cut;
  }
}

}  // namespace
}  // namespace corvexa::engine
