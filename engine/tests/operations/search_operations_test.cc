// The search operations in virtual time against a scripted server: the
// request each sends, the hits kept (applied records only), the results
// page's rows, the autocomplete quiet period and stale answers, failures.
#include "corvexa/engine/operations/search_operations.h"

#include <gtest/gtest.h>

#include "../support/client_fixture.h"

namespace corvexa::engine {
namespace {

using testing::Client;
using testing::envelope;
using testing::makeJwt;
using testing::parseJson;

// Builds one node hit. The fixed color "red" and thumbnail "hit.png" differ from those of the
// stored records, so a badge shows which side a value came from. The arguments are put in
// unescaped and must not contain quotes.
std::string suggestion(const std::string& id, const std::string& type, const std::string& name) {
  return R"({"entityId":")" + id + R"(","type":"NODE","entityType":")" + type + R"(","name":")" +
         name + R"(","color":"red","thumbnail":"hit.png","score":0.5})";
}

struct Mind : Client {
  explicit Mind(bool open = true) {
    signIn();
    if (open) access.api().auth.setKbToken(makeJwt(R"({"kbUuid":"k1","modify":true})"));
    // n1 carries no `applied` field and still counts as applied; n2 is a pending suggestion. n1
    // lies in one applied and one suggested area, and n3 has a thumbnail of its own but no color,
    // so the fallbacks can be told apart.
    engine.dispatch(
        "nodes/setNodes",
        R"({"nodes":[)"
        R"({"id":"n1","name":"Red fox","type":"Note","icon":"Fox","areaMappings":[{"areaId":"a1"},{"areaId":"a2"}],)"
        R"("createdAt":"2023-11-14T22:13:20.000Z","updatedAt":"2023-11-14T22:03:20.000Z"},)"
        R"({"id":"n2","name":"Pending","type":"Note","suggestion":true,"applied":false},)"
        R"({"id":"n3","name":"Picture","type":"Resource","thumbnail":"own.png","areaMappings":[]}]})");
    engine.dispatch(
        "areas/setAreas",
        R"([{"id":"a1","name":"Wild","applied":true,"color":"teal","nodeMappings":[]},)"
        R"({"id":"a2","name":"Suggested","suggestion":true,"applied":false,"nodeMappings":[]}])");
  }
  // The path and query of request `i` below the core API.
  std::string target(size_t i) {
    const std::string& url = transport.request(i).url;
    // Assumes the address starts with the core API base. The query is kept, because its encoding
    // is part of what is tested.
    return url.substr(std::string("https://api.test/core/").size());
  }
};

TEST(SearchOperations, SearchSendsAFormQueryAndGivesRowsOfStoredRecordsOnly) {
  Mind m;
  // Five hits, of which two can become rows: n2 and a2 are not applied and "gone" is not in the
  // store. n1 comes back under an outdated name to show which name wins.
  const std::string answer = envelope(
      R"({"results":[)" + suggestion("n2", "Note", "Pending") + "," +
      R"({"entityId":"n1","type":"NODE","entityType":"Note","name":"old name","highlight":"a <em>red</em> fox","score":1},)"
      R"({"entityId":"gone","type":"NODE","entityType":"Note","name":"x"},)"
      R"({"entityId":"a2","type":"AREA","entityType":"Area","name":"Suggested"},)"
      R"({"entityId":"a1","type":"AREA","entityType":"Area","name":"Wild","description":"red places"}],)"
      R"("pagination":{"total":140,"page":7,"pageSize":7,"totalPages":20},"executionTime":3})");
  m.transport.setResponder(
      [&](const HttpRequest&) { return ScriptedTransport::response(200, answer); });
  auto out = m.run("search", R"({"text":"red fox & c++","page":7,"pageSize":7})");
  ASSERT_EQ(m.transport.size(), 1u);
  // Form encoding: a space becomes "+", so the real plus signs of "c++" have to go out as "%2B".
  EXPECT_EQ(m.target(0), "search-pg?q=red+fox+%26+c%2B%2B&page=7&pageSize=7");
  auto data = parseJson(out.result);
  const auto& rows = data["rows"];
  ASSERT_EQ(rows.Size(), 2u) << out.result;
  EXPECT_EQ(json::getString(rows[0], "name"), "Red fox") << "the stored record's name";
  // The tags of the highlight are removed from the plain text.
  EXPECT_EQ(json::getString(rows[0], "text"), "a red fox");
  // The marks follow the words of the search text, not the server's tags: "fox" is marked although
  // only "red" stood inside <em>.
  EXPECT_EQ(json::stringify(rows[0]["segments"]),
            R"([{"text":"a ","marked":false},{"text":"red","marked":true},)"
            R"({"text":" ","marked":false},{"text":"fox","marked":true}])");
  EXPECT_EQ(json::getString(rows[0], "target"), "library/n1");
  EXPECT_EQ(json::getString(rows[0], "createdDistance"), "less than a minute");
  // Neither the stored note nor its hit has a color, so the badge falls back to "accent".
  EXPECT_EQ(json::stringify(rows[0]["badge"]), R"({"color":"accent","icon":"Fox","thumbnail":""})");
  EXPECT_EQ(json::getString(rows[1], "target"), "explorer/a1");
  EXPECT_EQ(json::getString(rows[1], "text"), "red places")
      << "the description without a highlight";
  // A 0 stands for a gap: the first page, the current one with its neighbours, and the last.
  EXPECT_EQ(json::stringify(data["pages"]), "[1,0,6,7,8,0,20]");
  // Page 7 with 7 rows starts at 6 x 7 + 1 = 43 and ends at 49. The numbers follow the server's
  // paging, not the two rows that were kept.
  EXPECT_EQ(json::stringify(data["showing"]), R"({"start":43,"end":49,"total":140})");
  EXPECT_EQ(json::stringify(data["pagination"]),
            R"({"total":140,"page":7,"pageSize":7,"totalPages":20})");
}

TEST(SearchOperations, SearchFailuresAndRefusals) {
  {
    Mind m;
    // No responder is set yet, and none is needed, because the call ends before a request is made.
    EXPECT_EQ(m.run("search", R"({"text":""})").result, "null");
    EXPECT_EQ(m.transport.size(), 0u) << "an empty text sends nothing";
    m.transport.setResponder([](const HttpRequest&) {
      return ScriptedTransport::response(500, R"({"msg":["broken"],"err":true,"data":null})");
    });
    // Started only, so the busy flag can be read before the failing answer is processed.
    auto busyDuring = m.start("search", R"({"text":"x"})");
    EXPECT_EQ(m.access.busy().toJson("search"), R"({"state":true,"type":"search"})");
    m.scheduler.runPending();
    EXPECT_EQ(busyDuring->result, "null");
    EXPECT_EQ(busyDuring->reports,
              std::vector<std::string>{"error: Something went wrong, please try again later"});
    EXPECT_EQ(m.access.busy().toJson("search"), R"({"state":false,"type":null})");
  }
  {
    Mind closed(false);
    auto out = closed.run("search", R"({"text":"x"})");
    EXPECT_EQ(out.result, "null");
    EXPECT_EQ(closed.transport.size(), 0u) << "no mind token, nothing sent";
  }
}

TEST(SearchOperations, GetItemDataFindsAppliedRecordsWithTheirAreas) {
  Mind m;
  auto node = parseJson(m.run("getItemData", R"({"type":"Note","id":"n1"})").result);
  ASSERT_TRUE(node.IsObject());
  // n1 is mapped to a1 and a2, but only the applied area is attached.
  ASSERT_EQ(node["areas"].Size(), 1u) << "the suggested area is left out";
  EXPECT_EQ(json::getString(node["areas"][0], "id"), "a1");
  EXPECT_EQ(m.run("getItemData", R"({"type":"Note","id":"n2"})").result, "null")
      << "a pending suggestion is not a hit";
  EXPECT_EQ(m.run("getItemData", R"({"type":"Area","id":"a2"})").result, "null");
  EXPECT_EQ(json::getString(parseJson(m.run("getItemData", R"({"type":"Area","id":"a1"})").result),
                            "name"),
            "Wild");
  // The type decides where to look, so a node's id asked for as an area finds nothing. A missing
  // type or id gives null as well.
  EXPECT_EQ(m.run("getItemData", R"({"type":"Area","id":"n1"})").result, "null");
  EXPECT_EQ(m.run("getItemData", R"({"id":"n1"})").result, "null");
  EXPECT_EQ(m.run("getItemData", R"({"type":"Note"})").result, "null");
}

TEST(SearchOperations, TypingQuicklySendsOneRequestAfterTheQuietPeriod) {
  Mind m;
  m.transport.setResponder([](const HttpRequest&) {
    return ScriptedTransport::response(
        200, envelope(R"({"suggestions":[)" + suggestion("n1", "Note", "hit") + "," +
                      suggestion("n2", "Note", "pending") + "," + suggestion("a1", "Area", "Wild") +
                      "," + suggestion("n3", "Resource", "p") + R"(],"executionTime":1})"));
  });
  // The calls come at 0, 100 and 200 ms, and each restarts the quiet period of 500 ms, so the one
  // request is due at 700 ms.
  auto a = m.start("autocomplete", R"({"panel":"header","text":"a"})");
  m.scheduler.advance(100);
  auto ab = m.start("autocomplete", R"({"panel":"header","text":"ab"})");
  m.scheduler.advance(100);
  auto abc = m.start("autocomplete", R"({"panel":"header","text":"abc"})");
  // An overtaken call is finished at once with `current` false. Its caller does not wait for the
  // newer text's answer.
  EXPECT_EQ(parseJson(a->result)["current"].GetBool(), false);
  EXPECT_EQ(parseJson(ab->result)["current"].GetBool(), false);
  // One millisecond short of the period nothing may have been sent; the next one sends it.
  m.scheduler.advance(499);
  EXPECT_EQ(m.transport.size(), 0u);
  EXPECT_FALSE(abc->finished);
  m.scheduler.advance(1);
  m.scheduler.runPending();
  ASSERT_EQ(m.transport.size(), 1u);
  EXPECT_EQ(m.target(0), "search-pg/autocomplete?q=abc");
  ASSERT_TRUE(abc->finished);
  auto state = parseJson(abc->result);
  EXPECT_TRUE(state["current"].GetBool());
  EXPECT_FALSE(state["loading"].GetBool());
  const auto& results = state["results"];
  // Four suggestions came back, and the pending n2 is dropped.
  ASSERT_EQ(results.Size(), 3u) << abc->result;
  EXPECT_EQ(json::getString(results[0], "shownName"), "Red fox");
  EXPECT_EQ(json::getString(results[1], "target"), "explorer/a1");
  // Stored values win and the hit fills the gaps: the area has its own teal but no thumbnail,
  // while n3 below has its own thumbnail but no color.
  EXPECT_EQ(json::stringify(results[1]["badge"]),
            R"({"color":"teal","icon":"","thumbnail":"hit.png"})");
  EXPECT_EQ(json::stringify(results[2]["badge"]),
            R"({"color":"red","icon":"","thumbnail":"own.png"})");
}

TEST(SearchOperations, AnOlderAnswerNeverOverwritesTheNewest) {
  Mind m;  // no responder: answers are given by hand
  auto ab = m.start("autocomplete", R"({"panel":"p","text":"ab"})");
  // The quiet period has passed, so this request is already on its way when the next text is typed
  // and can no longer be held back.
  m.scheduler.advance(500);
  ASSERT_EQ(m.transport.size(), 1u);
  EXPECT_EQ(m.access.busy().toJson("autocomplete:p"), R"({"state":true,"type":"autocomplete"})");
  auto abc = m.start("autocomplete", R"({"panel":"p","text":"abc"})");
  m.scheduler.advance(500);
  ASSERT_EQ(m.transport.size(), 2u);
  // The answers are given in reverse order: the newer request first, then the older one, whose hit
  // n3 must not replace n1.
  m.transport.respond(1, 200,
                      envelope(R"({"suggestions":[)" + suggestion("n1", "Note", "new") + "]}"));
  m.scheduler.runPending();
  m.transport.respond(0, 200,
                      envelope(R"({"suggestions":[)" + suggestion("n3", "Resource", "old") + "]}"));
  m.scheduler.runPending();
  EXPECT_FALSE(parseJson(ab->result)["current"].GetBool());
  auto state = parseJson(abc->result);
  ASSERT_EQ(state["results"].Size(), 1u);
  EXPECT_EQ(json::getString(state["results"][0], "entityId"), "n1");

  // A failure keeps the results; an empty text keeps them too; clear empties.
  auto failed = m.start("autocomplete", R"({"panel":"p","text":"abcd"})");
  m.scheduler.advance(500);
  m.transport.respond(2, 500, R"({"msg":["x"],"err":true,"data":null})");
  m.scheduler.runPending();
  // `current` is false because the call brought nothing new, yet the panel goes on showing the
  // earlier hit.
  auto kept = parseJson(failed->result);
  EXPECT_FALSE(kept["current"].GetBool());
  EXPECT_EQ(kept["results"].Size(), 1u);
  auto empty = m.start("autocomplete", R"({"panel":"p","text":""})");
  m.scheduler.advance(500);
  // Still the three requests from before.
  EXPECT_EQ(m.transport.size(), 3u) << "an empty text sends nothing";
  EXPECT_EQ(parseJson(empty->result)["results"].Size(), 1u);
  auto cleared = m.run("clearAutocomplete", R"({"panel":"p"})");
  EXPECT_EQ(parseJson(cleared.result)["results"].Size(), 0u);
  EXPECT_FALSE(parseJson(cleared.result)["loading"].GetBool());
}

TEST(SearchOperations, PanelsAreIndependentAndClosingOneDropsItsAnswer) {
  Mind m;
  auto header = m.start("autocomplete", R"({"panel":"header","text":"x"})");
  auto mention = m.start("autocomplete", R"({"panel":"mention","text":"y"})");
  // Both panels wait through the same period, yet two requests go out, so a text typed in one does
  // not overtake the other's.
  m.scheduler.advance(500);
  ASSERT_EQ(m.transport.size(), 2u);
  // Closing finishes the waiting call straight away, before its answer has come.
  m.run("closeAutocomplete", R"({"panel":"header"})");
  EXPECT_TRUE(header->finished);
  EXPECT_FALSE(parseJson(header->result)["current"].GetBool());
  // The closed panel's answer arrives late and empty; the other panel must still get its own
  // result.
  m.transport.respond(0, 200, envelope(R"({"suggestions":[]})"));
  m.transport.respond(1, 200,
                      envelope(R"({"suggestions":[)" + suggestion("n1", "Note", "x") + "]}"));
  m.scheduler.runPending();
  EXPECT_EQ(parseJson(mention->result)["results"].Size(), 1u);
}

}  // namespace
}  // namespace corvexa::engine
