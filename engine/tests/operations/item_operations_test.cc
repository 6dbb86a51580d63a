// The item views' rules in virtual time against a scripted server: answers
// for another item, the body read while its mind opens, the delayed name save, the connect dialog's
// save, the route after a deletion, the new-item form's start values and saves.
#include "corvexa/engine/operations/item_operations.h"

#include <gtest/gtest.h>

#include "../support/client_fixture.h"

namespace corvexa::engine {
namespace {

using testing::Client;
using testing::envelope;
using testing::makeJwt;
using testing::parseJson;
using testing::Route;
using testing::routes;

// Fixture for tests that need a signed-in client with mind k1's token already in place. The token
// is set directly instead of through an opening, so no request has gone out yet and a test can
// count and index its own exchanges from zero.
struct Mind : Client {
  Mind() {
    signIn();
    access.api().auth.setKbToken(makeJwt(R"({"kbUuid":"k1","modify":true})"));
  }
  // Gives one member of a store slice as JSON text, so a stored string comes back with its quotes
  // and a number without. A missing member gives "<undefined>", which keeps it apart from a stored
  // null. The member points into the parsed state, so it is turned into text before that state
  // goes out of scope.
  std::string field(const std::string& slice, const std::string& name) {
    auto state = parseJson(this->state(slice));
    const json::Value* v = json::member(state, name);
    return v ? json::stringify(*v) : "<undefined>";
  }
  std::string select(const std::string& selector, const std::string& args) {
    return engine.select(selector, args);
  }
  // The requests sent, as "METHOD path" without the core API's base.
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    for (const auto& e : transport.exchanges()) {
      // Without a '?' find gives npos and substr keeps the whole URL, so both kinds of URL pass
      // through the same line.
      std::string url = e.request.url.substr(0, e.request.url.find('?'));
      // "/core/" has six characters and the offset is 5, so the second slash stays:
      // ".../core/relation/r3" becomes "/relation/r3". The URL must contain "/core/"; otherwise
      // npos + 5 wraps round to 4 and the path is cut at an arbitrary place.
      out.push_back(e.request.method + " " + url.substr(url.find("/core/") + 5));
    }
    return out;
  }
};

// Staleness is kept per view: a newer request or a close makes the view's earlier one stale, even
// for the same item, while another view's requests are untouched. A stale read still finishes,
// with its own result, so a caller can tell it from a failed one.
TEST(ItemViews, AnAnswerForAnItemNoLongerAskedForIsStale) {
  Mind c;
  c.transport.setResponder(routes({
      {"GET", "/core/node/n1", 200, envelope(R"({"id":"n1","contents":[]})")},
      {"GET", "/core/node/n2", 200, envelope(R"({"id":"n2","contents":[]})")},
      {"GET", "/core/node/gone", 404, envelope("null", true)},
  }));
  // The page asks for n1, then for n2 before n1's answer came.
  auto first = c.start("openNodeBody", R"({"view":"page","id":"n1"})");
  auto second = c.start("openNodeBody", R"({"view":"page","id":"n2"})");
  // Another view's request is its own.
  auto side = c.start("openNodeBody", R"({"view":"sidebar","id":"n1"})");
  c.scheduler.runPending();
  EXPECT_EQ(first->result, R"({"stale":true})");
  EXPECT_EQ(second->result, R"({"node":{"id":"n2","contents":[]}})");
  EXPECT_EQ(side->result, R"({"node":{"id":"n1","contents":[]}})");

  // Asking for the same item twice: only the latest answer counts.
  auto again1 = c.start("openNodeBody", R"({"view":"page","id":"n1"})");
  auto again2 = c.start("openNodeBody", R"({"view":"page","id":"n1"})");
  c.scheduler.runPending();
  EXPECT_EQ(again1->result, R"({"stale":true})");
  EXPECT_EQ(again2->result, R"({"node":{"id":"n1","contents":[]}})");

  // A closed view shows nothing; an unreadable item says so.
  auto closed = c.start("openNodeBody", R"({"view":"page","id":"n1"})");
  // Closing is enough to make the outstanding read stale; no newer request from the view is
  // needed. The view is named by a bare JSON string here, not by an object.
  c.run("closeNodeView", R"("page")");
  c.scheduler.runPending();
  EXPECT_EQ(closed->result, R"({"stale":true})");
  auto missing = c.run("openNodeBody", R"({"view":"page","id":"gone"})");
  EXPECT_EQ(missing.result, R"({"failed":true})");
  EXPECT_EQ(missing.reports, std::vector<std::string>{"error: failed to get item"});
}

// ---- opening a mind at an item ----

// A signed-in client opening mind k1 at item n1 with openMindAtItem, every
// answer given by hand.
struct Opening : Client {
  static inline const std::string kToken = makeJwt(R"({"kbUuid":"k1","modify":true})");
  // This record lists no relations while kBody carries the link r1. The relations slice therefore
  // shows whether the body has reached the store yet.
  static constexpr const char* kCompact =
      R"({"id":"k1","name":"One","nodes":[{"id":"n1","name":"Note"}],"areas":[],"relations":[]})";
  static constexpr const char* kBody =
      R"({"id":"n1","name":"Note","contents":[{"type":"paragraph","children":[{"text":"hi"}]}],"outgoingLinks":[{"id":"r1","sourceNodeId":"n1","targetNodeId":"n2"}]})";

  // The outcome of openMindAtItem, kept so that tests can look at it after answering the record
  // and the icons.
  std::shared_ptr<testing::Outcome> mind;
  // Answers the token request, exchange 0, at once, so a test starts with the follow-up requests
  // already sent and unanswered: 1 is the record, 2 the icons and 3 the item's body. An empty item
  // leaves out the last.
  explicit Opening(const char* item = "n1") {
    signIn();
    mind = start("openMindAtItem", std::string(R"({"id":"k1","item":")") + item + R"("})");
    respond(0, 200, envelope(R"({"kb_token":")" + kToken + R"("})"));
  }
  // Answers the exchange at index i, counted in the order of sending, then drains the scheduler.
  // Whatever the client does on that answer, including sending further requests, has happened when
  // this returns.
  void respond(size_t i, int status, const std::string& body) {
    EXPECT_TRUE(transport.respond(i, status, body)) << i;
    scheduler.runPending();
  }
  // The mind's record and icons answered: the opening ends.
  void opened(int compactStatus = 200) {
    // A status other than 200 goes with null data and the envelope's error flag, as a failing
    // server would send it. The icons are answered well in either case, so a failed opening comes
    // from the record alone.
    respond(1, compactStatus,
            envelope(compactStatus == 200 ? kCompact : "null", compactStatus != 200));
    respond(2, 200, envelope("[]"));
  }
  std::string path(size_t i) {
    const std::string& url = transport.request(i).url;
    // Cuts at the same place as Mind::sent, but leaves a query in the path and adds no method.
    return url.substr(url.find("/core/") + 5);
  }
  std::string synchronizing() {
    auto state = parseJson(this->state("knowledgeBases"));
    // The member is dereferenced unchecked, so the slice must hold "synchronizing"; Mind::field is
    // the form that copes with a missing one.
    return json::stringify(*json::member(state, "synchronizing"));
  }
};

// Follows one early read through its life: sent with the opening, answered and held back, handed
// to the first view that asks, then used up.
TEST(OpenMindAtItem, TheBodyIsReadWithTheNewTokenAlongsideTheMindAndTakenByItsView) {
  Opening c;
  // The body goes out with the record and the icons, after them, with the
  // mind's new token.
  ASSERT_EQ(c.transport.size(), 4u);
  EXPECT_EQ(c.path(1), "/knowledge-base/k1/compact");
  EXPECT_EQ(c.path(2), "/knowledge-base/k1/icons");
  EXPECT_EQ(c.path(3), "/node/n1");
  EXPECT_EQ(findHeader(c.transport.request(3).headers, "X-Zelph-KB-Token"), Opening::kToken);
  // The body may come first: it waits for its view, out of the store.
  c.respond(3, 200, envelope(Opening::kBody));
  c.opened();
  EXPECT_EQ(c.mind->result, "true");
  // kBody's link r1 would show here if the early answer had been stored on arrival.
  EXPECT_EQ(c.state("relations"), R"({"relations":[]})");
  // synchronizing settles as for syncKB.
  c.scheduler.advance(199);
  EXPECT_EQ(c.synchronizing(), "true");
  c.scheduler.advance(1);
  EXPECT_EQ(c.synchronizing(), "false");

  // The page's view takes the read: no second request, and the store
  // changes getNode makes, after the mind's content was stored.
  auto body = c.start("openNodeBody", R"({"view":"page","id":"n1"})");
  EXPECT_EQ(c.transport.size(), 4u);
  // No scheduler run comes between the start and this check: a held answer finishes the view's
  // call at once.
  ASSERT_TRUE(body->finished);
  EXPECT_EQ(body->result, std::string(R"({"node":)") + Opening::kBody + "}");
  EXPECT_EQ(c.state("relations"),
            R"({"relations":[{"id":"r1","sourceNodeId":"n1","targetNodeId":"n2"}]})");
  EXPECT_EQ(c.access.busy().toJson("nodes"), R"({"state":false,"type":null})");
  // Taken once: the next view of the item reads it anew.
  auto again = c.start("openNodeBody", R"({"view":"sidebar","id":"n1"})");
  ASSERT_EQ(c.transport.size(), 5u);
  EXPECT_EQ(c.path(4), "/node/n1");
  EXPECT_FALSE(again->finished);
}

// The other order of events: the view asks while the early read is still out. It joins that read
// instead of sending its own, and the busy state shows a get until the answer comes.
TEST(OpenMindAtItem, AViewAskingBeforeTheAnswerCameWaitsForIt) {
  Opening c;
  c.opened();
  c.scheduler.advance(200);
  auto body = c.start("openNodeBody", R"({"view":"page","id":"n1"})");
  EXPECT_EQ(c.transport.size(), 4u);
  EXPECT_FALSE(body->finished);
  EXPECT_EQ(c.access.busy().toJson("nodes"), R"({"state":true,"type":"get"})");
  // A second view of the same item does not wait for the first one's read.
  auto side = c.start("openNodeBody", R"({"view":"sidebar","id":"n1"})");
  // The sidebar's own read is exchange 4, so answering exchange 3 next finishes the page and
  // leaves the sidebar waiting.
  EXPECT_EQ(c.transport.size(), 5u);
  c.respond(3, 200, envelope(Opening::kBody));
  ASSERT_TRUE(body->finished);
  EXPECT_EQ(body->result, std::string(R"({"node":)") + Opening::kBody + "}");
  EXPECT_FALSE(side->finished);
  // Still busy, because the sidebar's read is out; the page's finished read must not clear the
  // state for both.
  EXPECT_EQ(c.access.busy().toJson("nodes"), R"({"state":true,"type":"get"})");

  // A body that cannot be read fails for its view as a read of its own would.
  Opening d;
  // The mind itself opens well here; only the body fails, and that is reported when a view is
  // there to receive it.
  d.opened();
  auto failed = d.start("openNodeBody", R"({"view":"page","id":"n1"})");
  d.respond(3, 404, envelope("null", true));
  EXPECT_EQ(failed->result, R"({"failed":true})");
  EXPECT_EQ(failed->reports, std::vector<std::string>{"error: failed to get item"});
  EXPECT_EQ(d.access.busy().toJson("nodes"), R"({"state":false,"type":null})");
}

// Each case begins with a read that is answered and ready to be taken, then does one thing that
// rules it out. The view must then send a request of its own, and must not be finished by the old
// body.
TEST(OpenMindAtItem, AReadThatCanNoLongerStandForTheBodyIsNotTaken) {
  struct Case {
    const char* name;
    std::function<void(Opening&)> between;  // after the body's answer came
    // Cases that leave this out ask for n1, the item that was read early; the last one asks for n2
    // to show that a held body serves its own item alone.
    const char* asked = "n1";
  } cases[] = {
      {"left unclaimed for 3 s", [](Opening& c) { c.scheduler.advance(3000); }},
      {"another mind token since",
       [](Opening& c) {
         // The held body was read with k1's token, so it may not be shown once the client holds a
         // token for k2.
         c.access.api().auth.setKbToken(makeJwt(R"({"kbUuid":"k2","modify":true})"));
       }},
      {"a later opening",
       [](Opening& c) {
         // Naming no item, this opening sends no early read that could be mistaken for the first
         // one.
         c.start("openMindAtItem", R"({"id":"k1"})");
         c.scheduler.runPending();
       }},
      {"another item asked for", [](Opening&) {}, "n2"},
  };
  for (const auto& k : cases) {
    Opening c;
    c.respond(3, 200, envelope(Opening::kBody));
    c.opened();
    c.scheduler.advance(200);
    k.between(c);
    // Counted after the case's step, since a later opening sends a request too. The view's request
    // is then exactly the one at this index.
    size_t sent = c.transport.size();
    auto body = c.start("openNodeBody", std::string(R"({"view":"page","id":")") + k.asked + "\"}");
    ASSERT_EQ(c.transport.size(), sent + 1) << k.name;
    EXPECT_EQ(c.path(sent), std::string("/node/") + k.asked) << k.name;
    // Unfinished means that the view waits for its new request. Had the held body been used, the
    // call would have ended already.
    EXPECT_FALSE(body->finished) << k.name;
  }

  // A mind that did not open drops the read, even once its answer comes.
  Opening c;
  // The record fails while the body's request is still out, so the drop has to outlast the
  // opening: the answer given afterwards must not be kept either.
  c.opened(500);
  EXPECT_EQ(c.mind->result, "null");
  c.respond(3, 200, envelope(Opening::kBody));
  c.start("openNodeBody", R"({"view":"page","id":"n1"})");
  // Four exchanges from the opening and one for the view, which reads the item itself at index 4.
  ASSERT_EQ(c.transport.size(), 5u);
  EXPECT_EQ(c.path(4), "/node/n1");
}

TEST(OpenMindAtItem, WithoutAnItemItOpensTheMindAsSyncKBDoes) {
  Opening c("");
  // The token request, the record and the icons, with no body read.
  ASSERT_EQ(c.transport.size(), 3u);
  c.opened();
  EXPECT_EQ(c.mind->result, "true");
  EXPECT_EQ(c.state("nodes"), R"({"nodes":[{"id":"n1","name":"Note"}]})");
  c.scheduler.advance(200);
  EXPECT_EQ(c.synchronizing(), "false");
}

// Each keystroke starts the second anew and settles the call it replaces, so one request goes out
// with the last text typed.
TEST(ItemViews, TheNameIsSavedASecondAfterTheLastKeystroke) {
  Mind c;
  c.engine.dispatch("nodes/setNodes", R"({"nodes":[{"id":"n1","name":"old"}]})");
  // Echoes the request's body as the saved item, so a result shows what was sent.
  c.transport.setResponder([](const HttpRequest& r) -> std::optional<TransportResult> {
    auto body = parseJson(r.body);
    return ScriptedTransport::response(200, envelope(json::stringify(body)));
  });
  auto a = c.start("saveNodeName", R"({"id":"n1","name":"Ne"})");
  c.scheduler.advance(600);
  auto b = c.start("saveNodeName", R"({"id":"n1","name":"New"})");
  // The first call ends as soon as the second replaces it, with a result of its own, and does not
  // wait for its timer.
  EXPECT_EQ(a->result, R"({"superseded":true})");
  // The second call began at 600 ms, so its save is due at 1600. At 1599 nothing has been sent,
  // although the first call's own second passed at 1000.
  c.scheduler.advance(999);
  EXPECT_EQ(c.transport.size(), 0u);
  EXPECT_FALSE(b->finished);
  c.scheduler.advance(1);
  c.scheduler.runPending();
  ASSERT_EQ(c.transport.size(), 1u);
  EXPECT_EQ(c.transport.exchanges()[0].request.body, R"({"id":"n1","name":"New"})");
  EXPECT_EQ(b->result, R"({"id":"n1","name":"New"})");
  EXPECT_EQ(json::getString(parseJson(c.field("nodes", "nodes"))[0], "name"), "New");
  // The stamp is the virtual time of the save, 600 + 999 + 1 ms after the start, not the time of
  // the keystroke.
  EXPECT_EQ(c.field("knowledgeBases", "lastUpdate"), std::to_string(testing::kNowMs + 1600));

  // An empty name is saved too, without the redraw signal; saves of two
  // items do not replace each other.
  c.engine.dispatch("knowledgeBases/setLastUpdate", "0");
  auto empty = c.start("saveNodeName", R"({"id":"n1","name":""})");
  auto other = c.start("saveNodeName", R"({"id":"n2","name":"Other"})");
  c.scheduler.advance(1000);
  c.scheduler.runPending();
  EXPECT_EQ(empty->result, R"({"id":"n1","name":""})");
  EXPECT_EQ(other->result, R"({"id":"n2","name":"Other"})");
  // 1600 ms had passed and the two saves waited another 1000 side by side, hence 2600.
  EXPECT_EQ(c.field("knowledgeBases", "lastUpdate"), std::to_string(testing::kNowMs + 2600));
}

TEST(ItemViews, AFailedNameSaveReportsAndKeepsTheStoredName) {
  Mind c;
  c.engine.dispatch("nodes/setNodes", R"({"nodes":[{"id":"n1","name":"old"}]})");
  // Both methods are scripted to fail, so the test does not depend on which one the save uses.
  c.transport.setResponder(routes({{"PATCH", "/core/node/n1", 500, envelope("null", true)},
                                   {"PUT", "/core/node/n1", 500, envelope("null", true)}}));
  auto o = c.start("saveNodeName", R"({"id":"n1","name":"typed"})");
  c.scheduler.advance(1000);
  c.scheduler.runPending();
  EXPECT_EQ(o->result, "null");
  EXPECT_EQ(o->reports, std::vector<std::string>{"error: failed to update item"});
  EXPECT_EQ(json::getString(parseJson(c.field("nodes", "nodes"))[0], "name"), "old");
  // A call without a name gives null. That differs from an empty name, which is a value and gets
  // saved.
  EXPECT_EQ(c.run("saveNodeName", R"({"id":"n1"})").result, "null");
}

// Without "form" only an empty name is refused; with it a single character is refused as well. The
// expected value is JSON: the message as a string, or null for an accepted name.
TEST(ItemViews, NameRules) {
  Mind c;
  struct Case {
    const char* args;
    const char* error;
  } cases[] = {
      {R"({"name":""})", R"("Name must be longer than 2 characters")"},
      {R"({"name":"a"})", "null"},
      {R"({"name":"a","form":true})", R"("Name must be longer than 2 characters")"},
      {R"({"name":"ab","form":true})", "null"},
      // Two characters of three bytes each are two characters.
      {R"({"name":"日本","form":true})", "null"},
      {R"({"name":"日","form":true})", R"("Name must be longer than 2 characters")"},
  };
  for (const auto& k : cases) EXPECT_EQ(c.select("nodeNameError", k.args), k.error) << k.args;
}

// Relations count in either direction: B is tied to A both ways and C only as a source, yet each
// is listed once as connected.
TEST(ConnectDialog, ListsOthersConnectedLastAndSavesTheDifferenceBothWays) {
  Mind c;
  c.engine.dispatch(
      "nodes/setNodes",
      R"({"nodes":[{"id":"A","name":"Alpha"},{"id":"B","name":"Beta"},{"id":"C","name":"Gamma"},)"
      R"({"id":"D","name":"Delta"},{"id":"S","name":"Suggested","suggestion":true}]})");
  c.engine.dispatch("relations/setRelations",
                    R"([{"id":"r1","sourceNodeId":"A","targetNodeId":"B"},)"
                    R"({"id":"r2","sourceNodeId":"B","targetNodeId":"A"},)"
                    R"({"id":"r3","sourceNodeId":"C","targetNodeId":"A"},)"
                    R"({"id":"r4","sourceNodeId":"B","targetNodeId":"C"}])");
  // D comes first as the one item not connected, then B and C in store order. A itself and the
  // suggestion S are left out.
  EXPECT_EQ(c.select("connectDialogItems", R"({"id":"A"})"),
            R"({"items":["D","B","C"],"connected":["B","C"]})");
  // The search ignores case, so "TA" finds Delta and Beta. It narrows the items but not the
  // connected list, so C stays connected while hidden and a search cannot deselect it.
  EXPECT_EQ(c.select("connectDialogItems", R"({"id":"A","search":"TA"})"),
            R"({"items":["D","B"],"connected":["B","C"]})");
  EXPECT_EQ(c.select("connectDialogItems", R"({"id":"A","search":"zzz"})"),
            R"({"items":[],"connected":["B","C"]})");

  // New relations get ids from r10 on, clear of r1 to r4 in the store.
  int next = 10;
  c.transport.setResponder([&](const HttpRequest& r) -> std::optional<TransportResult> {
    // Deletions are answered before the body is parsed, as only the creating request's body is
    // needed for the echo.
    if (r.method == "DELETE") return ScriptedTransport::response(200, envelope("null"));
    auto body = parseJson(r.body);
    // The id is added behind the members that were sent, which is why it stands last in the stored
    // relation expected below.
    body.AddMember("id", json::makeString("r" + std::to_string(next++), body.GetAllocator()),
                   body.GetAllocator());
    return ScriptedTransport::response(200, envelope(json::stringify(body)));
  });
  // B stays, C is deselected, D is new; A itself and repeats are ignored.
  auto o = c.run("saveNodeConnections", R"({"id":"A","selected":["B","D","D","A"]})");
  EXPECT_EQ(o.result, R"({"created":["D"],"removed":["C"]})");
  // B causes no request although it is selected, the repeated D is created once, and the new
  // relation is posted before the old one is deleted.
  EXPECT_EQ(c.sent(), (std::vector<std::string>{"POST /relation", "DELETE /relation/r3"}));
  EXPECT_EQ(c.field("relations", "relations"),
            R"([{"id":"r1","sourceNodeId":"A","targetNodeId":"B"},)"
            R"({"id":"r2","sourceNodeId":"B","targetNodeId":"A"},)"
            R"({"id":"r4","sourceNodeId":"B","targetNodeId":"C"},)"
            R"({"sourceNodeId":"A","targetNodeId":"D","id":"r10"}])");
  EXPECT_EQ(c.field("knowledgeBases", "lastUpdate"), std::to_string(testing::kNowMs));

  // Deselecting B removes both of its relations with A.
  o = c.run("saveNodeConnections", R"({"id":"A","selected":["D"]})");
  EXPECT_EQ(o.result, R"({"created":[],"removed":["B"]})");
  EXPECT_EQ(c.field("relations", "relations"),
            R"([{"id":"r4","sourceNodeId":"B","targetNodeId":"C"},)"
            R"({"sourceNodeId":"A","targetNodeId":"D","id":"r10"}])");
}

// A failed removal gives null rather than an empty difference, so the caller can tell it from a
// save that had nothing to change.
TEST(ConnectDialog, AFailedRemovalGivesNothingAndKeepsTheRelations) {
  Mind c;
  c.engine.dispatch("nodes/setNodes", R"({"nodes":[{"id":"A"},{"id":"B"}]})");
  c.engine.dispatch("relations/setRelations",
                    R"([{"id":"r1","sourceNodeId":"A","targetNodeId":"B"}])");
  c.transport.setResponder(routes({{"DELETE", "/core/relation/r1", 500, envelope("null", true)}}));
  auto o = c.run("saveNodeConnections", R"({"id":"A","selected":[]})");
  EXPECT_EQ(o.result, "null");
  EXPECT_EQ(parseJson(c.field("relations", "relations")).Size(), 1u);
}

// The order of choice is the given area, the first item connected to A, the first other item, then
// the bare library. "Connected" follows the order of the relations, not of the items: with r1 from
// C to A and r2 from A to B, the route is C, although X leads the list. A suggestion is passed
// over both as a connection and as the first other item, so S gives way to B.
TEST(ItemDeletion, TheClientGoesToTheAreaTheFirstConnectedTheFirstOtherOrTheLibrary) {
  struct Case {
    const char* name;
    const char* nodes;
    const char* relations;
    const char* args;
    const char* path;
  } cases[] = {
      {"explorer area", R"([{"id":"A"},{"id":"B"}])", "[]",
       R"({"id":"A","slug":"m","areaId":"ar"})", "/m/explorer/ar"},
      {"first connected, either direction", R"([{"id":"X"},{"id":"A"},{"id":"B"},{"id":"C"}])",
       R"([{"id":"r1","sourceNodeId":"C","targetNodeId":"A"},{"id":"r2","sourceNodeId":"A","targetNodeId":"B"}])",
       R"({"id":"A","slug":"m"})", "/m/library/C"},
      {"a suggestion does not count", R"([{"id":"S","suggestion":true},{"id":"A"},{"id":"B"}])",
       R"([{"id":"r1","sourceNodeId":"A","targetNodeId":"S"}])", R"({"id":"A","slug":"m"})",
       "/m/library/B"},
      {"nothing else", R"([{"id":"A"}])", "[]", R"({"id":"A","slug":"m"})", "/m/library"},
  };
  for (const auto& k : cases) {
    // A fresh client for each case, so neither items nor the lastUpdate stamp carry over.
    Mind c;
    c.engine.dispatch("nodes/setNodes", std::string(R"({"nodes":)") + k.nodes + "}");
    c.engine.dispatch("relations/setRelations", k.relations);
    c.transport.setResponder(routes({{"DELETE", "/core/node/A", 200, envelope("{}")}}));
    auto o = c.run("deleteNodeAndRoute", k.args);
    EXPECT_EQ(o.result, std::string(R"({"path":")") + k.path + R"("})") << k.name;
    EXPECT_EQ(c.field("knowledgeBases", "lastUpdate"), std::to_string(testing::kNowMs)) << k.name;
  }
  // When the server refuses the deletion there is no path to go to, and the item stays in the
  // store.
  Mind c;
  c.engine.dispatch("nodes/setNodes", R"({"nodes":[{"id":"A"}]})");
  c.transport.setResponder(routes({{"DELETE", "/core/node/A", 500, envelope("null", true)}}));
  auto o = c.run("deleteNodeAndRoute", R"({"id":"A","slug":"m"})");
  EXPECT_EQ(o.result, "null");
  EXPECT_EQ(o.reports, std::vector<std::string>{"error: failed to delete item"});
  EXPECT_EQ(parseJson(c.field("nodes", "nodes")).Size(), 1u);
}

// Areas offered to the form must be applied and not rejected. Of the filter's a2, a3 and a4 only
// a2 passes, since a3 is not applied and a4 is rejected. A named area replaces the filter's areas
// while the name still comes from the search, and a named area that does not pass, such as a3,
// gives an empty list.
TEST(NewItemForm, StartValuesFromTheFilterOrTheNamedArea) {
  Mind c;
  c.engine.dispatch("areas/setAreas",
                    R"([{"id":"a1","applied":true},{"id":"a2","applied":true},)"
                    R"({"id":"a3","applied":false},{"id":"a4","applied":true,"rejected":true}])");
  c.engine.dispatch("filters/setFilterSearch", R"("typed")");
  c.engine.dispatch("filters/setFilterArea", R"(["a2","a3","a4"])");
  struct Case {
    const char* args;
    const char* start;
  } cases[] = {
      {"{}", R"({"name":"","areaIds":[]})"},
      {R"({"basedOnFilter":true})", R"({"name":"typed","areaIds":["a2"]})"},
      {R"({"basedOnFilter":true,"connectArea":"a1"})", R"({"name":"typed","areaIds":["a1"]})"},
      {R"({"connectArea":"a3"})", R"({"name":"","areaIds":[]})"},
  };
  for (const auto& k : cases) EXPECT_EQ(c.select("newItemFormStart", k.args), k.start) << k.args;
}

// The name is taken from the preview's title, then og:title, then the title, then the URL itself.
// An image that is not a URL is skipped in favour of the first one found in jsonLd, past entries
// without any. For the site icon the .ico is taken although an .svg comes before it, and without
// favicons the picture stands in. Markup in a title is kept as plain text.
TEST(NewItemForm, LinkPreviewNameThenPictureThenSiteIcon) {
  Mind c;
  struct Case {
    const char* args;
    const char* preview;
  } cases[] = {
      {R"({"url":"https://a.test/x"})",
       R"({"name":"https://a.test/x","url":"https://a.test/x","thumbnail":"","siteIcon":"","description":""})"},
      {R"({"url":"https://a.test/x","metadata":{"title":"T","og:title":"OG","preview":{"title":"P","image":"https://a.test/p.png"},)"
       R"("favicons":[{"href":"https://a.test/f.svg"},{"href":"https://a.test/f.ico"}],"description":"D"}})",
       R"({"name":"P","url":"https://a.test/x","thumbnail":"https://a.test/p.png","siteIcon":"https://a.test/f.ico","description":"D"})"},
      {R"({"url":"https://a.test/x","metadata":{"title":"T","og:title":"OG","preview":{"image":"not a url"},)"
       R"("jsonLd":[{"name":"x"},{"image":["https://a.test/ld.jpg"]}]}})",
       R"({"name":"OG","url":"https://a.test/x","thumbnail":"https://a.test/ld.jpg","siteIcon":"https://a.test/ld.jpg","description":""})"},
      {R"({"url":"https://a.test/x","metadata":{"title":"<b>T</b>","og:description":"OD"}})",
       R"({"name":"<b>T</b>","url":"https://a.test/x","thumbnail":"","siteIcon":"","description":"OD"})"},
  };
  for (const auto& k : cases) EXPECT_EQ(c.select("linkPreviewOf", k.args), k.preview) << k.args;
}

TEST(NewItemForm, SavesAFileALinkOrANoteWithItsUploadedPicture) {
  Mind c;
  c.engine.dispatch("areas/setAreas", R"([{"id":"a1","applied":true}])");
  c.transport.setResponder(routes({
      {"POST", "/core/resource", 200,
       envelope(R"({"id":"r1","name":"f.txt","resource":{"type":"File"}})")},
      {"POST", "/core/areas/a1/nodes/r1", 200, envelope(R"({"areaId":"a1","nodeId":"r1"})")},
      {"POST", "/core/upload", 200, envelope(R"({"url":"https://files.test/p.png"})")},
      {"POST", "/core/node", 200, envelope(R"({"id":"n1","name":"Note"})")},
      {"POST", "/core/areas/a1/nodes/n1", 200, envelope(R"({"areaId":"a1","nodeId":"n1"})")},
  }));
  // A fragment without its outer braces, so that each call can add its own areas, file or picture
  // to the same values.
  const char* values =
      R"("values":{"name":"f.txt","color":"accent","icon":"NoteDefault","description":"",)"
      R"("contents":[{"type":"paragraph","children":[{"text":"typed"}]}],"thumbnail":""})";
  auto file =
      c.run("submitNewItem",
            std::string("{") + values +
                R"(,"areas":["a1"],"file":{"name":"f.txt","type":"text/plain","data":"x"}})");
  EXPECT_EQ(json::getString(parseJson(file.result), "id"), "r1");
  ASSERT_GE(c.transport.size(), 1u);
  const auto& form = c.transport.exchanges()[0].request;
  EXPECT_EQ(form.method, "POST");
  // A file goes out as a multipart form, so the text typed beside it must travel as the part named
  // "contents" for it not to be lost.
  bool carriesText = false;
  ASSERT_TRUE(form.form.has_value());
  for (const auto& part : form.form->parts) {
    if (part.name == "contents") carriesText = part.data.find("typed") != std::string::npos;
  }
  EXPECT_TRUE(carriesText);
  EXPECT_NE(c.field("areas", "areaGraph"), "<undefined>");

  // The exchanges pile up over the whole test, so the note's requests are indexed from this count.
  size_t before = c.transport.size();
  auto note =
      c.run("submitNewItem",
            std::string("{") + values +
                R"(,"areas":["a1"],"picture":{"name":"p.png","type":"image/png","data":"x"}})");
  EXPECT_EQ(json::getString(parseJson(note.result), "id"), "n1");
  std::vector<std::string> sent = c.sent();
  ASSERT_GE(sent.size(), before + 2);
  // The order matters: the note's body carries the address that the upload's answer gives, so the
  // upload has to be answered first.
  EXPECT_EQ(sent[before], "POST /upload");
  EXPECT_EQ(sent[before + 1], "POST /node");
  EXPECT_NE(c.transport.exchanges()[before + 1].request.body.find(
                R"("thumbnail":"https://files.test/p.png")"),
            std::string::npos);

  // A picture that cannot be stored leaves the note without one: it is
  // still made, with the empty thumbnail, and the upload reports nothing.
  c.transport.setResponder(routes({
      {"POST", "/core/upload", 500, envelope("null", true)},
      {"POST", "/core/node", 200, envelope(R"({"id":"n2","name":"Note"})")},
  }));
  // This call names no areas, so the new responder needs no area route.
  before = c.transport.size();
  auto unpictured =
      c.run("submitNewItem", std::string("{") + values +
                                 R"(,"picture":{"name":"p.png","type":"image/png","data":"x"}})");
  EXPECT_EQ(json::getString(parseJson(unpictured.result), "id"), "n2");
  EXPECT_EQ(unpictured.reports, std::vector<std::string>{});
  sent = c.sent();
  ASSERT_GE(sent.size(), before + 2);
  EXPECT_EQ(sent[before], "POST /upload");
  EXPECT_EQ(sent[before + 1], "POST /node");
  const std::string body = c.transport.exchanges()[before + 1].request.body;
  // The first upload's address must not turn up either; the body is printed if it does.
  EXPECT_EQ(body.find("files.test"), std::string::npos) << body;
}

TEST(ItemHeading, APictureIsStoredThenSavedAsTheThumbnailAndRemovedAsNull) {
  Mind c;
  c.engine.dispatch("nodes/setNodes", R"({"nodes":[{"id":"n1","name":"Item"}]})");
  // The upload gives an address, and any other request gets its own body back, so the saved item
  // shows the thumbnail that was sent.
  c.transport.setResponder([](const HttpRequest& r) -> std::optional<TransportResult> {
    if (r.url.find("/core/upload") != std::string::npos) {
      return ScriptedTransport::response(200, envelope(R"({"url":"https://files.test/p.png"})"));
    }
    return ScriptedTransport::response(200, envelope(r.body));
  });
  // Started rather than run, so the busy state can be seen while the upload is out. The file's
  // bytes are named by a blobRef here, where other tests pass them inline as data.
  auto saved = c.start("saveNodePicture", R"({"id":"n1","file":{"name":"p.png","type":"image/png",)"
                                          R"("blobRef":"b1"}})");
  EXPECT_EQ(c.access.busy().toJson("upload"), R"({"state":true,"type":"upload"})");
  c.scheduler.runPending();
  EXPECT_EQ(c.access.busy().toJson("upload"), R"({"state":false,"type":null})");
  EXPECT_EQ(c.sent(), (std::vector<std::string>{"POST /upload", "PATCH /node/n1"}));
  EXPECT_EQ(c.transport.exchanges()[1].request.body,
            R"({"id":"n1","thumbnail":"https://files.test/p.png"})");
  EXPECT_EQ(json::getString(parseJson(saved->result), "thumbnail"), "https://files.test/p.png");
  EXPECT_EQ(c.field("knowledgeBases", "lastUpdate"), std::to_string(testing::kNowMs));

  // The clock has not moved since the first save, so without this reset the old stamp would
  // satisfy the check below even if the removal set none.
  c.engine.dispatch("knowledgeBases/setLastUpdate", "0");
  // Leaving out the file means removal: nothing is uploaded, and the thumbnail is sent as an
  // explicit null rather than left out of the body.
  auto removed = c.run("saveNodePicture", R"({"id":"n1"})");
  EXPECT_EQ(c.transport.exchanges().back().request.body, R"({"id":"n1","thumbnail":null})");
  EXPECT_EQ(c.field("knowledgeBases", "lastUpdate"), std::to_string(testing::kNowMs));
  EXPECT_EQ(removed.reports, std::vector<std::string>{});
}

// The upload comes before the item's update, so a refused one ends the call with the item
// untouched: no second request, the old thumbnail kept and lastUpdate still at the zero set here.
TEST(ItemHeading, APictureThatCannotBeStoredChangesNothing) {
  Mind c;
  c.engine.dispatch(
      "nodes/setNodes",
      R"({"nodes":[{"id":"n1","name":"Item","thumbnail":"https://old.test/a.png"}]})");
  c.engine.dispatch("knowledgeBases/setLastUpdate", "0");
  c.transport.setResponder(routes({{"POST", "/core/upload", 415, envelope("null", true)}}));
  auto refused = c.run("saveNodePicture",
                       R"({"id":"n1","file":{"name":"p.png","type":"image/png","data":"x"}})");
  EXPECT_EQ(refused.result, "null");
  // The result null is the sole sign of the failure; the call itself reports nothing.
  EXPECT_EQ(refused.reports, std::vector<std::string>{});
  EXPECT_EQ(c.sent(), std::vector<std::string>{"POST /upload"});
  EXPECT_EQ(json::getString(parseJson(c.field("nodes", "nodes"))[0], "thumbnail"),
            "https://old.test/a.png");
  EXPECT_EQ(c.field("knowledgeBases", "lastUpdate"), "0");
  // The busy state has to be released on the failing path too, or the upload would seem to go on
  // for good.
  EXPECT_EQ(c.access.busy().toJson("upload"), R"({"state":false,"type":null})");
}

}  // namespace
}  // namespace corvexa::engine
