/*
 * Checks that the bytes of a server-sent event stream come out as the right events wherever they
 * are cut. Bytes go into an SseParser through feed, and a sink records what it gives; finish marks
 * the end of the stream and hands over a last event that has no separator. parseAll does this in
 * one piece and supplies the result that the split feeds must match. A parser keeps unfinished
 * input between calls, so each stream gets a parser of its own.
 */
#include "corvexa/engine/assistant/sse_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvexa::engine {
namespace {

// "event|data" per event the bytes give, fed in one piece, then ended.
std::vector<std::string> parseAll(const std::string& bytes) {
  // An event is recorded as its name, a bar and its data, so "message|a" also checks the name
  // given to an event that did not state one.
  std::vector<std::string> out;
  SseParser parser;
  auto sink = [&](const SseEvent& e) { out.push_back(e.event + "|" + e.data); };
  parser.feed(bytes, sink);
  parser.finish(sink);
  return out;
}

TEST(SseParser, ByteStreams) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> events;
  } cases[] = {
      {"LF LF separates", "data: a\n\ndata: b\n\n", {"message|a", "message|b"}},
      {"CR LF CR LF separates", "data: a\r\n\r\ndata: b\r\n\r\n", {"message|a", "message|b"}},
      {"CR CR separates", "data: a\r\rdata: b\r\r", {"message|a", "message|b"}},
      {"mixed line ends in one event", "data: a\rdata: b\r\ndata: c\n\n", {"message|a\nb\nc"}},
      {"two data lines joined by LF", "data: {\"x\":\ndata: 1}\n\n", {"message|{\"x\":\n1}"}},
      {"only one space after the colon is dropped",
       "data:  two\n\ndata:none\n\n",
       {"message| two", "message|none"}},
      {"comment lines give nothing", ": keep-alive\n\n:x\ndata: a\n\n", {"message|a"}},
      {"an event without data is dropped", "event: ping\n\nid: 3\n\n", {}},
      {"a field without a colon has an empty value", "data\n\n", {"message|"}},
      {"the event name is kept", "event: update\ndata: a\n\n", {"update|a"}},
      {"retry, id and unknown fields change nothing",
       "retry: 10\nid: 7\nfoo: bar\ndata: a\n\n",
       {"message|a"}},
      {"the tail after the last separator is the last event",
       "data: a\n\ndata: b",
       {"message|a", "message|b"}},
      {"a tail ending in a line end", "data: b\n", {"message|b"}},
      {"empty stream", "", {}},
      {"UTF-8 passes through",
       "data: caf\xC3\xA9 \xF0\x9F\x98\x80\n\n",
       {"message|caf\xC3\xA9 \xF0\x9F\x98\x80"}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseAll(c.bytes), c.events) << c.name;
}

// The notes' example turn, with every line-end style.
const char* const kTurn =
    "data: {\"responseType\":\"session_id\",\"data\":{\"sessionId\":\"s_3kq9\"}}\n\n"
    "data: {\"responseType\":\"text\",\"data\":{\"content\":\"Hi, I'm **Quillarion**. \"}}\r\n\r\n"
    ": keep-alive\r\r"
    "data: {\"responseType\":\"text\",\"data\":{\"content\":\"Caf\xC3\xA9 \xF0\x9F\x98\x80?\"}}\r\r"
    "data: {\"responseType\":\"display_event\",\"data\":{\"type\":\"options\",\"data\":{"
    "\"allow_multiple\":false,\"options\":[{\"id\":\"study\",\"value\":\"Studies and "
    "courses\",\"label\":\"Studies\"}]}}}\n\n"
    "data: {\"responseType\":\"stream_complete\",\"data\":{}}\r\n\r\n";

TEST(SseParser, TheSameEventsWhereverTheBytesAreSplit) {
  const std::string turn = kTurn;
  const auto whole = parseAll(turn);
  // Two text events and one each of session_id, display_event and stream_complete make five; the
  // keep-alive comment adds none. The check also keeps the comparisons below from passing on two
  // empty lists.
  ASSERT_EQ(whole.size(), 5u);
  // The bound is inclusive, so an empty first piece and an empty second piece are fed too. Some
  // cuts fall between a CR and its LF or inside a UTF-8 character.
  for (size_t cut = 0; cut <= turn.size(); ++cut) {
    std::vector<std::string> out;
    SseParser parser;
    auto sink = [&](const SseEvent& e) { out.push_back(e.event + "|" + e.data); };
    parser.feed(std::string_view(turn).substr(0, cut), sink);
    parser.feed(std::string_view(turn).substr(cut), sink);
    parser.finish(sink);
    ASSERT_EQ(out, whole) << "split at " << cut;
  }
  // And one byte at a time.
  std::vector<std::string> out;
  SseParser parser;
  auto sink = [&](const SseEvent& e) { out.push_back(e.event + "|" + e.data); };
  // Each view points at the loop variable and is good only during its call, so the parser has to
  // keep its own copy of unfinished bytes.
  for (char c : turn) parser.feed(std::string_view(&c, 1), sink);
  parser.finish(sink);
  EXPECT_EQ(out, whole);
}

TEST(SseParser, AnEventIsGivenOnlyOnceItsSeparatorIsComplete) {
  std::vector<std::string> out;
  SseParser parser;
  auto sink = [&](const SseEvent& e) { out.push_back(e.data); };
  // A CR may be a whole line end or the first half of CR LF. Neither this nor the LF that follows
  // completes the blank line; the next CR LF does. finish is not called, so the event can only
  // come from its separator.
  parser.feed("data: a\r", sink);
  EXPECT_TRUE(out.empty());
  parser.feed("\n", sink);  // the LF of the CR LF: still one line end
  EXPECT_TRUE(out.empty());
  parser.feed("\r\n", sink);
  EXPECT_EQ(out, std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace corvexa::engine
