// The operations of minds: listing, opening (syncKB) in virtual time,
// clearing, creating, changing, deleting, and the stock pictures.
#include <gtest/gtest.h>

#include "../support/client_fixture.h"

namespace corvexa::engine {
namespace {

using testing::Client;
using testing::envelope;
using testing::makeJwt;
using testing::routes;

// The payload's exact text matters: opening k1 stores these claims as the permission, key for key,
// with "sub" included. The modify flags differ so that a permission taken from the wrong token
// would show.
const std::string kTokenK1 = makeJwt(R"({"kbUuid":"k1","modify":true,"sub":"u1"})");
const std::string kTokenK2 = makeJwt(R"({"kbUuid":"k2","modify":false})");
const std::string kTokenK3 = makeJwt(R"({"kbUuid":"k3","modify":true})");

// The token is spliced in without escaping. That holds for a JWT, whose base64url parts and dots
// need none, but not for a text with quotes or backslashes.
std::string tokenReply(const std::string& token) {
  return envelope(R"({"kb_token":")" + token + R"("})");
}

// The nodes stand oldest first (n1 of January, n2 of June), so a test can tell a sorted slice from
// one that merely copies the reply. The mind's own updatedAt is a round number of epoch seconds,
// 1700000000, which makes the expected lastUpdate easy to check.
constexpr const char* kCompactK1 =
    R"({"id":"k1","name":"One","updatedAt":"2023-11-14T22:13:20.000Z","nodes":[{"id":"n1","updatedAt":"2023-01-01T00:00:00.000Z"},{"id":"n2","updatedAt":"2023-06-01T00:00:00.000Z"}],"areas":[{"id":"a1","nodeMappings":[{"id":"m1","areaId":"a1","nodeId":"n1","applied":true}]}],"relations":[{"id":"r1","sourceNodeId":"n1","targetNodeId":"n2"}]})";
constexpr const char* kIconsK1 =
    R"([{"id":"Acorn","name":"Acorn","paths":[{"fill":"currentColor","path":"M0"}],"viewBox":"0 0 256 256"}])";

// Serialises one member of the slice again for comparison. An absent member gives "<undefined>",
// which no JSON value serialises to, so a field that was removed is told apart from one that holds
// null or an empty list.
std::string kbField(Client& c, const char* field) {
  auto state = testing::parseJson(c.state("knowledgeBases"));
  const json::Value* v = json::member(state, field);
  return v ? json::stringify(*v) : "<undefined>";
}

std::string header(const HttpRequest& r, const char* name) {
  return findHeader(r.headers, name).value_or("<none>");
}

// A client with a mind open and content in every slice.
void fillContent(Client& c) {
  c.engine.dispatch("knowledgeBases/setKnowledgeBases", R"([{"id":"k0"}])");
  c.engine.dispatch("knowledgeBases/setKnowledgeBase", R"({"id":"k0"})");
  c.engine.dispatch("knowledgeBases/setKnowledgeBasePermission",
                    R"({"kbUuid":"k0","modify":true})");
  // The icons and the static images survive clearKB while the open mind does not, so both get
  // values that a test can recognise afterwards.
  c.engine.dispatch("knowledgeBases/setKBIconLibs", R"([{"name":"Old"}])");
  c.engine.dispatch("knowledgeBases/setKBStaticImages", R"(["s.png"])");
  c.engine.dispatch("knowledgeBases/setLastUpdate", "1");
  c.engine.dispatch("nodes/setNodes", R"({"nodes":[{"id":"old"}]})");
  c.engine.dispatch("areas/setAreas", R"([{"id":"oldArea"}])");
  // Even an empty graph shows up as a member of the areas slice. After clearing, the expected
  // {"areas":[]} therefore proves that the graph was removed and not just emptied.
  c.engine.dispatch("areas/setAreaGraph", R"({"nodes":[],"edges":[]})");
  c.engine.dispatch("relations/setRelations", R"([{"id":"oldRelation"}])");
  c.engine.dispatch("quillarion/setConversation", R"({"id":"c1"})");
  c.engine.dispatch("quillarion/setConversations", R"([{"id":"c1"}])");
}

// ---- listKBs ----

TEST(ListKBs, StoresAndGivesTheList) {
  Client c;
  c.signIn();
  c.transport.setResponder(routes(
      {{"GET", "/knowledge-base/accessible", 200, envelope(R"([{"id":"k1"},{"id":"k2"}])")}}));
  // With start the scripted answer is still waiting in the scheduler, so the busy flag can be seen
  // while the request is under way. runPending then delivers the answer, and the flag must fall
  // back to a null type.
  auto o = c.start("listKBs");
  EXPECT_EQ(c.access.busy().toJson("knowledgeBases"), R"({"state":true,"type":"list"})");
  c.scheduler.runPending();
  EXPECT_EQ(o->result, R"([{"id":"k1"},{"id":"k2"}])");
  EXPECT_TRUE(o->reports.empty());
  EXPECT_EQ(kbField(c, "knowledgeBases"), R"([{"id":"k1"},{"id":"k2"}])");
  EXPECT_EQ(c.access.busy().toJson("knowledgeBases"), R"({"state":false,"type":null})");
}

// A successful answer whose data is null counts as an empty list. It replaces the stored k1,
// unlike a failure, which leaves the list alone.
TEST(ListKBs, WithoutDataTheListIsEmpty) {
  Client c;
  c.signIn();
  c.engine.dispatch("knowledgeBases/setKnowledgeBases", R"([{"id":"k1"}])");
  c.transport.setResponder(routes({{"GET", "/knowledge-base/accessible", 200, envelope("null")}}));
  EXPECT_EQ(c.run("listKBs").result, "[]");
  EXPECT_EQ(kbField(c, "knowledgeBases"), "[]");
}

// Four ways to fail end alike. Status 0 stands for no response, and the "err true" case shows that
// the flag in the envelope outweighs a status of 200. The case that is not signed in has a good
// answer ready, so only the missing sign-in can make it fail.
TEST(ListKBs, FailuresReportAndKeepTheStoredList) {
  struct Case {
    const char* name;
    bool signedIn;
    int status;
    std::string body;
  } cases[] = {
      {"401", true, 401, envelope("null", true)},
      {"no response", true, 0, ""},
      {"err true", true, 200, envelope("[]", true)},
      {"not signed in", false, 200, envelope("[]")},
  };
  for (const auto& k : cases) {
    Client c;
    if (k.signedIn) c.signIn();
    c.engine.dispatch("knowledgeBases/setKnowledgeBases", R"([{"id":"k1"}])");
    c.transport.setResponder(routes({{"GET", "/knowledge-base/accessible", k.status, k.body}}));
    auto o = c.run("listKBs");
    // A failure gives null where an empty list would give "[]", so the caller can tell the two
    // apart.
    EXPECT_EQ(o.result, "null") << k.name;
    EXPECT_EQ(o.reports, std::vector<std::string>{"error: Failed to get knowledge bases"})
        << k.name;
    EXPECT_EQ(kbField(c, "knowledgeBases"), R"([{"id":"k1"}])") << k.name;
  }
}

// ---- syncKB ----

TEST(SyncKB, OpensTheMindInOrderAndSettlesAfter200Ms) {
  Client c;
  c.signIn();
  fillContent(c);
  std::vector<std::string> changed;
  // The listener gets the changed slice names as a JSON array, one call per change, so the
  // recorded sequence shows both the order and the number of writes.
  c.engine.subscribe([&](const std::string& keys) { changed.push_back(keys); });
  // No responder is set here. Each request stays open until respond names it by its index, which
  // lets the test choose the order of arrival. The argument is the bare id; the object form with
  // "id" is used by the tests below.
  auto o = c.start("syncKB", R"("k1")");
  EXPECT_EQ(kbField(c, "synchronizing"), "true");
  ASSERT_EQ(c.transport.size(), 1u);
  EXPECT_EQ(c.transport.request(0).url, "https://api.test/core/knowledge-base/k1/token");
  c.transport.respond(0, 200, tokenReply(kTokenK1));
  // The token has to be in place before the next two requests, because both must carry it in their
  // header.
  EXPECT_EQ(c.access.api().auth.kbToken(), kTokenK1);
  // The compact read and the icons go out together, with the new token.
  ASSERT_EQ(c.transport.size(), 3u);
  EXPECT_EQ(c.transport.request(1).url, "https://api.test/core/knowledge-base/k1/compact");
  EXPECT_EQ(c.transport.request(2).url, "https://api.test/core/knowledge-base/k1/icons");
  EXPECT_EQ(header(c.transport.request(1), "X-Zelph-KB-Token"), kTokenK1);
  EXPECT_EQ(header(c.transport.request(2), "X-Zelph-KB-Token"), kTokenK1);
  // The icons are answered first on purpose. The opening must wait for both reads, whichever comes
  // in first, and so it is not finished yet.
  c.transport.respond(2, 200, envelope(kIconsK1));
  EXPECT_FALSE(o->finished);
  // Drops what was recorded up to here, so the list below holds just the writes caused by the last
  // answer.
  changed.clear();
  c.transport.respond(1, 200, envelope(kCompactK1));
  ASSERT_TRUE(o->finished);
  EXPECT_EQ(o->result, "true");
  EXPECT_TRUE(o->reports.empty());
  // The comparison is exact, repeats included: three writes to the mind's slice, then relations,
  // nodes and areas, then the mind's slice once more, and two writes to the conversation slice
  // last. The end of synchronizing is not among them, since it comes from a timer 200 ms later.
  EXPECT_EQ(changed, (std::vector<std::string>{
                         R"(["knowledgeBases"])", R"(["knowledgeBases"])", R"(["knowledgeBases"])",
                         R"(["relations"])", R"(["nodes"])", R"(["areas"])",
                         R"(["knowledgeBases"])", R"(["quillarion"])", R"(["quillarion"])"}));
  // The content is in its own slices, not a second time in the open mind.
  EXPECT_EQ(kbField(c, "knowledgeBase"),
            R"({"id":"k1","name":"One","updatedAt":"2023-11-14T22:13:20.000Z"})");
  // The permission is the claims of the fetched token, not a part of the compact read.
  EXPECT_EQ(kbField(c, "knowledgeBasePermission"), R"({"kbUuid":"k1","modify":true,"sub":"u1"})");
  EXPECT_EQ(kbField(c, "knowledgeBaseIconLibs"), kIconsK1);
  // The mind's updatedAt in epoch milliseconds: 2023-11-14T22:13:20Z is 1700000000 seconds, times
  // 1000. It replaces the 1 set by fillContent.
  EXPECT_EQ(kbField(c, "lastUpdate"), "1700000000000");
  // Opening a mind does not add it to the list: k1 is open now, yet the list still holds k0 alone.
  EXPECT_EQ(kbField(c, "knowledgeBases"), R"([{"id":"k0"}])");
  EXPECT_EQ(c.state("relations"),
            R"({"relations":[{"id":"r1","sourceNodeId":"n1","targetNodeId":"n2"}]})");
  // The most recently updated node comes first, so n2 (June) precedes n1 (January) although the
  // reply lists them the other way round.
  EXPECT_EQ(
      c.state("nodes"),
      R"({"nodes":[{"id":"n2","updatedAt":"2023-06-01T00:00:00.000Z"},{"id":"n1","updatedAt":"2023-01-01T00:00:00.000Z"}]})");
  EXPECT_EQ(
      c.state("areas"),
      R"({"areas":[{"id":"a1","nodeMappings":[{"id":"m1","areaId":"a1","nodeId":"n1","applied":true}]}],"areaGraph":{"nodes":[],"edges":[]}})");
  // Both the open conversation and the list of conversations belonged to the earlier mind, so
  // neither may outlive the change to k1.
  EXPECT_EQ(c.state("quillarion"), R"({"conversations":[]})");
  // Still loading until 200 ms after the end.
  c.scheduler.advance(199);
  EXPECT_EQ(kbField(c, "synchronizing"), "true");
  c.scheduler.advance(1);
  EXPECT_EQ(kbField(c, "synchronizing"), "false");
}

// Each case breaks one step of the opening. In the case without a token the two later reads have
// good answers ready, so an opening that went on regardless would succeed and be caught here.
TEST(SyncKB, AFailedStepEmptiesTheOpenMindWithoutAReport) {
  struct Case {
    const char* name;
    bool signedIn;
    std::vector<testing::Route> routes;
  } cases[] = {
      {"token refused", true, {{"GET", "/k1/token", 404, envelope("null", true)}}},
      {"no token in the answer",
       true,
       {{"GET", "/k1/token", 200, envelope("{}")},
        {"GET", "/k1/compact", 200, envelope(kCompactK1)},
        {"GET", "/k1/icons", 200, envelope("[]")}}},
      {"compact read fails",
       true,
       {{"GET", "/k1/token", 200, tokenReply(kTokenK1)},
        {"GET", "/k1/compact", 500, envelope("null", true)},
        {"GET", "/k1/icons", 200, envelope("[]")}}},
      {"compact read without a mind",
       true,
       {{"GET", "/k1/token", 200, tokenReply(kTokenK1)},
        {"GET", "/k1/compact", 200, envelope("null")},
        {"GET", "/k1/icons", 200, envelope("[]")}}},
      {"icons fail",
       true,
       {{"GET", "/k1/token", 200, tokenReply(kTokenK1)},
        {"GET", "/k1/compact", 200, envelope(kCompactK1)},
        {"GET", "/k1/icons", 0, ""}}},
      {"not signed in", false, {}},
  };
  for (const auto& k : cases) {
    Client c;
    if (k.signedIn) c.signIn();
    fillContent(c);
    c.transport.setResponder(routes(k.routes));
    // Without clearFirst the old content stays until the step fails, so the emptiness checked
    // below is the work of the failure and not of the start.
    auto o = c.run("syncKB", R"({"id":"k1"})");
    // Unlike the other operations on minds, a failed opening adds no error report. The caller
    // learns of it from the null result and the emptied slices.
    EXPECT_EQ(o.result, "null") << k.name;
    EXPECT_TRUE(o.reports.empty()) << k.name;
    EXPECT_EQ(kbField(c, "knowledgeBase"), "<undefined>") << k.name;
    EXPECT_EQ(kbField(c, "knowledgeBasePermission"), "<undefined>") << k.name;
    EXPECT_EQ(kbField(c, "lastUpdate"), "<undefined>") << k.name;
    EXPECT_EQ(c.state("nodes"), R"({"nodes":[]})") << k.name;
    EXPECT_EQ(c.state("areas"), R"({"areas":[]})") << k.name;
    EXPECT_EQ(c.state("quillarion"), R"({"conversations":[]})") << k.name;
    // What clearKB leaves alone.
    EXPECT_EQ(kbField(c, "knowledgeBases"), R"([{"id":"k0"}])") << k.name;
    // In two of the cases the icons did arrive, as an empty list, before the opening failed. The
    // old icons must still be there, so nothing of a half-finished opening is stored.
    EXPECT_EQ(kbField(c, "knowledgeBaseIconLibs"), R"([{"name":"Old"}])") << k.name;
    EXPECT_EQ(kbField(c, "staticImages"), R"(["s.png"])") << k.name;
    EXPECT_EQ(c.state("relations"), R"({"relations":[{"id":"oldRelation"}]})") << k.name;
    // The 200 ms delay applies to a failure as well, even when the client is not signed in. If the
    // flag were not reset on that path, the mind would appear to load forever.
    EXPECT_EQ(kbField(c, "synchronizing"), "true") << k.name;
    c.scheduler.advance(200);
    EXPECT_EQ(kbField(c, "synchronizing"), "false") << k.name;
  }
}

// The token request is never answered in this test, so what the slices show is the work of the
// start alone. With clearFirst the old nodes and the open mind vanish at once; without it they
// stay on view while the new content loads.
TEST(SyncKB, ClearFirstEmptiesBeforeTheTokenArrivesAndABackgroundReloadDoesNot) {
  for (bool clearFirst : {true, false}) {
    Client c;
    c.signIn();
    fillContent(c);
    c.start("syncKB", clearFirst ? R"({"id":"k1","clearFirst":true})" : R"({"id":"k1"})");
    EXPECT_EQ(c.state("nodes"), clearFirst ? R"({"nodes":[]})" : R"({"nodes":[{"id":"old"}]})");
    EXPECT_EQ(kbField(c, "knowledgeBase"), clearFirst ? "<undefined>" : R"({"id":"k0"})");
  }
}

// Requests 0 and 1 ask for the tokens of k1 and k2. Answering k2 first makes its two reads numbers
// 2 and 3, and those of k1 numbers 4 and 5. Then k1 finishes first, and k2 overwrites it.
TEST(SyncKB, OverlappingOpeningsTheLastToFinishWins) {
  Client c;
  c.signIn();
  c.start("syncKB", R"("k1")");
  c.start("syncKB", R"("k2")");
  c.transport.respond(1, 200, tokenReply(kTokenK2));
  c.transport.respond(0, 200, tokenReply(kTokenK1));  // the first token arrives last
  EXPECT_EQ(c.access.api().auth.kbToken(), kTokenK1);
  ASSERT_EQ(c.transport.size(), 6u);
  // Each opening reads with its own token.
  EXPECT_EQ(header(c.transport.request(2), "X-Zelph-KB-Token"), kTokenK2);
  EXPECT_EQ(header(c.transport.request(4), "X-Zelph-KB-Token"), kTokenK1);
  c.transport.respond(4, 200, envelope(kCompactK1));
  c.transport.respond(5, 200, envelope("[]"));
  // The reads of k2 are answered after k1 has already filled the slices, so everything checked
  // below must have been replaced as a whole, with no leftovers from k1.
  c.transport.respond(
      2, 200, envelope(R"({"id":"k2","updatedAt":"2024-01-01T00:00:00Z","nodes":[{"id":"x"}]})"));
  c.transport.respond(3, 200, envelope("[]"));
  EXPECT_EQ(kbField(c, "knowledgeBase"), R"({"id":"k2","updatedAt":"2024-01-01T00:00:00Z"})");
  // The permission comes from the token that this same opening fetched, so it matches the mind it
  // is stored with.
  EXPECT_EQ(kbField(c, "knowledgeBasePermission"), R"({"kbUuid":"k2","modify":false})");
  EXPECT_EQ(c.state("nodes"), R"({"nodes":[{"id":"x"}]})");
  // 2024-01-01T00:00:00Z is 1704067200 seconds, times 1000. A time without a fraction of a second
  // is read too.
  EXPECT_EQ(kbField(c, "lastUpdate"), "1704067200000");
}

TEST(SyncKB, AMindWithoutAReadableTimeHasNoRedrawSignal) {
  Client c;
  c.signIn();
  // An earlier value is set so that the test can tell a removed lastUpdate from one that was never
  // there. Keeping the 5 would pass off an old time as that of the new mind.
  c.engine.dispatch("knowledgeBases/setLastUpdate", "5");
  c.transport.setResponder(
      routes({{"GET", "/k1/token", 200, tokenReply(kTokenK1)},
              {"GET", "/k1/compact", 200, envelope(R"({"id":"k1","updatedAt":"yesterday"})")},
              {"GET", "/k1/icons", 200, envelope("null")}}));
  // An unreadable time is no failure: the opening still succeeds. Missing nodes and icons given as
  // null both count as empty lists, whereas an icons request without a response makes the opening
  // fail.
  EXPECT_EQ(c.run("syncKB", R"("k1")").result, "true");
  EXPECT_EQ(kbField(c, "lastUpdate"), "<undefined>");
  EXPECT_EQ(kbField(c, "knowledgeBaseIconLibs"), "[]");
  EXPECT_EQ(c.state("nodes"), R"({"nodes":[]})");
}

// ---- clearKB ----

TEST(ClearKB, EmptiesTheOpenMindAndKeepsTheRest) {
  Client c;
  c.signIn();
  c.access.api().auth.setKbToken(kTokenK1);
  fillContent(c);
  EXPECT_EQ(c.run("clearKB").result, "null");
  // The whole slice is compared, so a cleared field left behind as null would be noticed. The open
  // mind, its permission and lastUpdate are gone, while the list, the icons and the static images
  // remain.
  EXPECT_EQ(
      c.state("knowledgeBases"),
      R"({"knowledgeBases":[{"id":"k0"}],"knowledgeBaseIconLibs":[{"name":"Old"}],"synchronizing":true,"staticImages":["s.png"]})");
  EXPECT_EQ(c.state("nodes"), R"({"nodes":[]})");
  EXPECT_EQ(c.state("areas"), R"({"areas":[]})");
  EXPECT_EQ(c.state("relations"), R"({"relations":[{"id":"oldRelation"}]})");
  EXPECT_EQ(c.state("quillarion"), R"({"conversations":[]})");
  // Clearing is local work: the session keeps its mind token and no request goes out.
  EXPECT_EQ(c.access.api().auth.kbToken(), kTokenK1);
  EXPECT_EQ(c.transport.size(), 0u);
}

// ---- createKB ----

TEST(CreateKB, SendsTheFieldsWithAValueAndAppendsTheMind) {
  Client c;
  c.signIn();
  c.engine.dispatch("knowledgeBases/setKnowledgeBases", R"([{"id":"k0"}])");
  c.transport.setResponder(
      routes({{"POST", "/core/knowledge-base", 200, envelope(R"({"id":"k5","name":"New"})")}}));
  auto o = c.start("createKB",
                   R"({"name":"New","description":"About","public":false,"thumbnail":null})");
  EXPECT_EQ(c.access.busy().toJson("knowledgeBases"), R"({"state":true,"type":"create"})");
  c.scheduler.runPending();
  EXPECT_EQ(o->result, R"({"id":"k5","name":"New"})");
  // The entry appended at the end is the server's record with its new id, not the fields that were
  // sent.
  EXPECT_EQ(kbField(c, "knowledgeBases"), R"([{"id":"k0"},{"id":"k5","name":"New"}])");
  const HttpRequest& r = c.transport.request(0);
  ASSERT_TRUE(r.form);
  std::vector<std::pair<std::string, std::string>> parts;
  // Copies name and text into pairs because the order of the parts is checked along with their
  // content.
  for (const auto& p : r.form->parts) parts.emplace_back(p.name, p.data);
  EXPECT_EQ(parts, (std::vector<std::pair<std::string, std::string>>{
                       {"name", "New"}, {"description", "About"}, {"public", "false"}}));
}

// The case with public "maybe" has a good answer waiting, so the value itself must cause the
// error. An answer without data also gives null and adds nothing, but it is not reported.
TEST(CreateKB, FailuresReportAndAddNothing) {
  struct Case {
    const char* name;
    const char* args;
    int status;
    std::string body;
    std::vector<std::string> reports;
  } cases[] = {
      {"415", R"({"name":"N"})", 415, envelope("null", true), {"error: Failed to create mind"}},
      {"err true",
       R"({"name":"N"})",
       200,
       envelope("null", true),
       {"error: Failed to create mind"}},
      {"public neither true nor false",
       R"({"name":"N","public":"maybe"})",
       200,
       envelope(R"({"id":"k5"})"),
       {"error: Failed to create mind"}},
      {"no data", R"({"name":"N"})", 200, envelope("null"), {}},
  };
  for (const auto& k : cases) {
    Client c;
    c.signIn();
    c.transport.setResponder(routes({{"POST", "/core/knowledge-base", k.status, k.body}}));
    auto o = c.run("createKB", k.args);
    EXPECT_EQ(o.result, "null") << k.name;
    EXPECT_EQ(o.reports, k.reports) << k.name;
    EXPECT_EQ(kbField(c, "knowledgeBases"), "[]") << k.name;
  }
}

// ---- updateKB ----

TEST(UpdateKB, UsesATokenOfItsOwnAndLeavesTheOpenMindAlone) {
  Client c;
  c.signIn();
  // The session holds the token of k1 while k3 is changed. The token request for k3 goes out with
  // k1's token and the PATCH with k3's, and afterwards the session must still hold k1's.
  c.access.api().auth.setKbToken(kTokenK1);
  // The extra "x" is missing from the server's reply. That it is still there at the end shows that
  // the reply is merged into the entry and does not replace it.
  c.engine.dispatch("knowledgeBases/setKnowledgeBases",
                    R"([{"id":"k1","name":"One"},{"id":"k3","name":"Three","x":1}])");
  c.engine.dispatch("knowledgeBases/setKnowledgeBase", R"({"id":"k1","name":"One"})");
  // Moves the clock so that lastUpdate, checked at the end, can only be the client's time at the
  // change and not its starting time.
  c.scheduler.advance(5000);
  c.transport.setResponder(
      routes({{"GET", "/k3/token", 200, tokenReply(kTokenK3)},
              {"PATCH", "/knowledge-base/k3", 200, envelope(R"({"id":"k3","name":"Drei"})")}}));
  auto o = c.start(
      "updateKB",
      R"({"id":"k3","name":"Drei","file":{"blobRef":"b1","name":"p.png","type":"image/png"}})");
  EXPECT_EQ(c.access.busy().toJson("knowledgeBases"), R"({"state":true,"type":"update"})");
  // One round for each answer: the PATCH can go out only once the token has been handled.
  c.scheduler.runPending();
  c.scheduler.runPending();
  EXPECT_EQ(o->result, R"({"id":"k3","name":"Drei"})");
  EXPECT_TRUE(o->reports.empty());
  ASSERT_EQ(c.transport.size(), 2u);
  EXPECT_EQ(header(c.transport.request(0), "X-Zelph-KB-Token"), kTokenK1);
  EXPECT_EQ(header(c.transport.request(1), "X-Zelph-KB-Token"), kTokenK3);
  ASSERT_TRUE(c.transport.request(1).form);
  EXPECT_EQ(c.transport.request(1).form->parts.size(), 3u);  // id, name, file
  // The file part carries a reference to the blob, not its bytes.
  EXPECT_EQ(c.transport.request(1).form->parts[2].blobRef, "b1");
  EXPECT_EQ(c.access.api().auth.kbToken(), kTokenK1);
  EXPECT_EQ(kbField(c, "knowledgeBases"),
            R"([{"id":"k1","name":"One"},{"id":"k3","name":"Drei","x":1}])");
  EXPECT_EQ(kbField(c, "knowledgeBase"), R"({"id":"k1","name":"One"})");
  EXPECT_EQ(kbField(c, "lastUpdate"), std::to_string(testing::kNowMs + 5000));
}

// An update without an id ends before anything visible happens. The counter on the busy state also
// catches a flag that is set and reset at once, which a look at the final state would miss.
TEST(UpdateKB, WithoutAnIdNothingHappens) {
  Client c;
  c.signIn();
  int busyChanges = 0;
  c.access.busy().subscribe([&](const std::string&) { ++busyChanges; });
  auto o = c.run("updateKB", R"({"name":"N"})");
  EXPECT_EQ(o.result, "null");
  EXPECT_TRUE(o.reports.empty());
  EXPECT_EQ(c.transport.size(), 0u);
  EXPECT_EQ(busyChanges, 0);
}

// The request count shows how far each case got: 1 means that no PATCH followed the refused token,
// 2 that the PATCH itself was refused. The user sees the same message in both cases.
TEST(UpdateKB, FailuresReport) {
  struct Case {
    const char* name;
    std::vector<testing::Route> routes;
    size_t requests;
  } cases[] = {
      {"no token for the mind", {{"GET", "/k3/token", 404, envelope("null", true)}}, 1},
      {"change refused",
       {{"GET", "/k3/token", 200, tokenReply(kTokenK3)},
        {"PATCH", "/knowledge-base/k3", 403, envelope("null", true)}},
       2},
  };
  for (const auto& k : cases) {
    Client c;
    c.signIn();
    c.engine.dispatch("knowledgeBases/setKnowledgeBases", R"([{"id":"k3","name":"Three"}])");
    c.transport.setResponder(routes(k.routes));
    auto o = c.run("updateKB", R"({"id":"k3","name":"Drei"})");
    c.scheduler.runPending();
    EXPECT_EQ(o.result, "null") << k.name;
    EXPECT_EQ(o.reports, std::vector<std::string>{"error: Failed to update mind"}) << k.name;
    EXPECT_EQ(c.transport.size(), k.requests) << k.name;
    EXPECT_EQ(kbField(c, "knowledgeBases"), R"([{"id":"k3","name":"Three"}])") << k.name;
  }
}

// ---- deleteKB ----

TEST(DeleteKB, DeletesWithATokenOfItsOwnAndRemovesTheEntry) {
  // As with an update, the mind to delete gets its own token while the session keeps that of k1,
  // so deleting k3 does not disturb the mind that is open.
  Client c;
  c.signIn();
  c.access.api().auth.setKbToken(kTokenK1);
  c.engine.dispatch("knowledgeBases/setKnowledgeBases", R"([{"id":"k1"},{"id":"k3"}])");
  c.transport.setResponder(routes({{"GET", "/k3/token", 200, tokenReply(kTokenK3)},
                                   {"DELETE", "/knowledge-base/k3", 200, envelope("true")}}));
  auto o = c.start("deleteKB", R"("k3")");
  EXPECT_EQ(c.access.busy().toJson("knowledgeBases"), R"({"state":true,"type":"delete"})");
  c.scheduler.runPending();
  c.scheduler.runPending();
  EXPECT_EQ(o->result, "true");
  ASSERT_EQ(c.transport.size(), 2u);
  EXPECT_EQ(c.transport.request(1).method, "DELETE");
  EXPECT_EQ(header(c.transport.request(1), "X-Zelph-KB-Token"), kTokenK3);
  EXPECT_EQ(c.access.api().auth.kbToken(), kTokenK1);
  EXPECT_EQ(kbField(c, "knowledgeBases"), R"([{"id":"k1"}])");
}

TEST(DeleteKB, FailuresReportAndKeepTheEntry) {
  struct Case {
    const char* name;
    std::vector<testing::Route> routes;
    // Expected number of requests: 1 when the token already stops the deletion, 2 when the DELETE
    // was sent and failed.
    size_t requests;
  } cases[] = {
      {"no token", {{"GET", "/k3/token", 404, envelope("null", true)}}, 1},
      // A server that answers with another mind's token: nothing is sent.
      {"token for another mind", {{"GET", "/k3/token", 200, tokenReply(kTokenK2)}}, 1},
      {"refused",
       {{"GET", "/k3/token", 200, tokenReply(kTokenK3)},
        {"DELETE", "/knowledge-base/k3", 403, envelope("null", true)}},
       2},
      {"err true",
       {{"GET", "/k3/token", 200, tokenReply(kTokenK3)},
        {"DELETE", "/knowledge-base/k3", 200, envelope("null", true)}},
       2},
  };
  for (const auto& k : cases) {
    Client c;
    c.signIn();
    c.engine.dispatch("knowledgeBases/setKnowledgeBases", R"([{"id":"k3"}])");
    c.transport.setResponder(routes(k.routes));
    auto o = c.run("deleteKB", R"({"id":"k3"})");
    // Further rounds give a DELETE sent by mistake the chance to show up in the request count.
    c.scheduler.runPending();
    c.scheduler.runPending();
    EXPECT_EQ(o.result, "null") << k.name;
    EXPECT_EQ(o.reports, std::vector<std::string>{"error: Failed to delete mind"}) << k.name;
    EXPECT_EQ(c.transport.size(), k.requests) << k.name;
    EXPECT_EQ(kbField(c, "knowledgeBases"), R"([{"id":"k3"}])") << k.name;
  }
}

// ---- getKBStaticImages ----

TEST(GetKBStaticImages, StoresTheListOrGivesAnEmptyOneOnFailure) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    const char* result;
    const char* stored;
  } cases[] = {
      {"list", 200, envelope(R"(["https://x/1.png","https://x/2.png"])"),
       R"(["https://x/1.png","https://x/2.png"])", R"(["https://x/1.png","https://x/2.png"])"},
      {"no data", 200, envelope("null"), "[]", "[]"},
      {"failure", 500, envelope("null", true), "[]", R"(["old.png"])"},
      {"no response", 0, "", "[]", R"(["old.png"])"},
  };
  for (const auto& k : cases) {
    Client c;
    c.signIn();
    c.engine.dispatch("knowledgeBases/setKBStaticImages", R"(["old.png"])");
    c.transport.setResponder(routes({{"GET", "/knowledge-base/static-images", k.status, k.body}}));
    auto o = c.run("getKBStaticImages");
    EXPECT_EQ(o.result, k.result) << k.name;
    EXPECT_TRUE(o.reports.empty()) << k.name;
    EXPECT_EQ(kbField(c, "staticImages"), k.stored) << k.name;
  }
}

}  // namespace
}  // namespace corvexa::engine
