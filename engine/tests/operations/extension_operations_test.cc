// The saving screens' operations against a scripted server: requests go
// with the tokens the screen gives (two minds side by side), the store is
// never changed, a move never loses the item, memberships stay one per area,
// and incoming selections are checked and normalised.
#include "corvexa/engine/operations/extension_operations.h"

#include <gtest/gtest.h>

#include "../support/client_fixture.h"

namespace corvexa::engine {
namespace {

using testing::Client;
using testing::envelope;
using testing::jwtExpiring;
using testing::kNowSec;
using testing::parseJson;

// The four tokens expire an hour after the test clock's time, so they count as valid, and their
// labels keep them distinct: mindOf and the tests recognise a token by comparing the whole string.
const std::string kUser = jwtExpiring(kNowSec + 3600, "user");
const std::string kAccess = jwtExpiring(kNowSec + 3600, "access");
const std::string kMindA = jwtExpiring(kNowSec + 3600, "mind-a");
const std::string kMindB = jwtExpiring(kNowSec + 3600, "mind-b");

// Pastes the tokens into JSON without escaping, so they must hold no quotes or backslashes. A test
// makes one token expired by passing it in the first or second place and leaving the rest at their
// defaults.
std::string sessionJson(const std::string& id = kUser, const std::string& access = kAccess,
                        const std::string& refresh = "refresh-1") {
  return R"({"id_token":")" + id + R"(","access_token":")" + access + R"(","refresh_token":")" +
         refresh + R"("})";
}

// Drops the query, then the API base. An address outside that base comes back whole, host
// included, so its log entry cannot be mistaken for an API path.
std::string pathOf(const HttpRequest& r) {
  std::string path = r.url.substr(0, r.url.find('?'));
  const std::string base = "https://api.test/core/";
  return path.rfind(base, 0) == 0 ? path.substr(base.size()) : path;
}

// A header that was not sent reads as an empty text, which mindOf turns into "-".
std::string header(const HttpRequest& r, const char* name) {
  return findHeader(r.headers, name).value_or("");
}

// Which mind a request was sent for: "a", "b" or "-" (no mind token).
std::string mindOf(const HttpRequest& r) {
  // A token that is neither of the two minds' gives "?", so a request sent with a wrong token
  // matches no expected log entry.
  const std::string token = header(r, "X-Zelph-KB-Token");
  return token == kMindA ? "a" : token == kMindB ? "b" : token.empty() ? "-" : "?";
}

// A server keeping a log of "METHOD path @mind"; `failing` entries of that
// form answer 500.
struct Server {
  // Grows with each request until a test clears it. Clearing it does not clear the exchanges kept
  // by client.transport, so after a second run the log's index 0 and transport.request(0) can be
  // different requests.
  std::vector<std::string> log;
  // Entries are compared whole, mind included: "POST node @b" fails a creation in mind B while the
  // same request for mind A still succeeds.
  std::vector<std::string> failing;
  bool refreshFails = false;
  // One area for each case of the filter: applied, applied but rejected, and not applied. The
  // nodes and nodeMappings are here so that the openKB test can see them left out of its result.
  std::string compact = R"({"id":"kb-1","name":"One","nodes":[{"id":"n"}],"relations":[],
      "areas":[{"id":"a1","name":"Kept","applied":true,"rejected":false,"nodeMappings":[{}]},
               {"id":"a2","name":"Declined","applied":true,"rejected":true},
               {"id":"a3","name":"Proposed","applied":false,"rejected":false}]})";
  // The reply to the PATCH, with the node already in areas A and B. The update tests work out from
  // these two memberships which areas have to be removed.
  std::string patched = R"({"id":"n1","name":"Note","areaMappings":[
      {"id":"m1","areaId":"A","nodeId":"n1"},{"id":"m2","areaId":"B","nodeId":"n1"}]})";

  // Logs the request, then looks for a scripted failure, then tries the routes in order. Because
  // logging comes first, a request that fails is still in the log, which the failure tests depend
  // on.
  std::optional<TransportResult> operator()(const HttpRequest& r) {
    const std::string path = pathOf(r);
    const std::string entry = r.method + " " + path + " @" + mindOf(r);
    log.push_back(entry);
    for (const auto& f : failing) {
      if (f == entry) return ScriptedTransport::response(500, envelope("null", true));
    }
    // The last condition searches the whole address, so a refresh is recognised even when pathOf
    // could not strip the API base.
    if (path == "auth/refreshToken" || path == "/auth/refreshToken" ||
        r.url.find("/auth/refreshToken") != std::string::npos) {
      if (refreshFails) return ScriptedTransport::response(401, envelope("null", true));
      // The reply has new id and access tokens but no refresh token, so the test can check that
      // the session keeps the one it had.
      return ScriptedTransport::response(
          200, envelope(R"({"id_token":")" + jwtExpiring(kNowSec + 7200, "fresh") +
                        R"(","access_token":")" + jwtExpiring(kNowSec + 7200, "fresh-access") +
                        R"("})"));
    }
    if (path == "knowledge-base/accessible") {
      return ScriptedTransport::response(200, envelope(R"([{"id":"kb-1"},{"id":"kb-2"}])"));
    }
    if (path == "knowledge-base/kb-1/token") {
      return ScriptedTransport::response(200, envelope(R"({"kb_token":")" + kMindA + R"("})"));
    }
    if (path == "knowledge-base/kb-1/compact") {
      return ScriptedTransport::response(200, envelope(compact));
    }
    // A node arrives as a JSON body and a resource as a form, so the name is looked for in both;
    // "?" means neither was there. The mind goes into the new id, so "new-b" proves the item was
    // made in mind B.
    if (r.method == "POST" && (path == "node" || path == "resource")) {
      std::string name = "?";
      if (!r.body.empty()) name = json::getString(parseJson(r.body), "name");
      if (r.form) {
        for (const auto& p : r.form->parts)
          if (p.name == "name") name = p.data;
      }
      return ScriptedTransport::response(
          200, envelope(R"({"id":"new-)" + mindOf(r) + R"(","name":)" + json::quote(name) +
                        R"(,"areaMappings":[]})"));
    }
    if (r.method == "PATCH" && path == "node/n1") {
      return ScriptedTransport::response(200, envelope(patched));
    }
    if (r.method == "POST" && path == "upload") {
      return ScriptedTransport::response(200, envelope(R"({"url":"https://files.test/p.png"})"));
    }
    // For "areas/A/nodes/n1" the rest is "A/nodes/n1", giving area "A", node "n1" and the
    // membership id "new-A". The method is not looked at, so a DELETE gets the same reply as a
    // POST.
    if (path.rfind("areas/", 0) == 0 && path.find("/nodes/") != std::string::npos) {
      std::string rest = path.substr(6);
      std::string area = rest.substr(0, rest.find('/'));
      std::string node = rest.substr(rest.rfind('/') + 1);
      return ScriptedTransport::response(
          200, envelope(R"({"id":"new-)" + area + R"(","areaId":")" + area + R"(","nodeId":")" +
                        node + R"(","applied":true})"));
    }
    if (r.method == "POST" && path == "areas") {
      auto body = parseJson(r.body);
      return ScriptedTransport::response(
          200, envelope(R"({"id":"area-new","name":)" + json::quote(json::getString(body, "name")) +
                        "}"));
    }
    // Whatever has no route succeeds with an empty object, among them node deletions, onboarding
    // steps and the token of an unknown mind. A test that needs a failure there has to list it in
    // `failing`.
    return ScriptedTransport::response(200, envelope("{}"));
  }
};

struct ExtensionTest : ::testing::Test {
  ExtensionTest() {
    // The responder goes through `this` to the fixture's own server at each request, so changes a
    // test makes to `failing`, `refreshFails` or the log between runs take effect at once.
    client.transport.setResponder([this](const HttpRequest& r) { return server(r); });
  }
  // Runs the operation and checks it left the store as it was.
  testing::Outcome run(const std::string& operation, const std::string& args) {
    // The three parts of the store are taken as text before the run and compared after it. EXPECT
    // is used since the ASSERT macros cannot return from a function that has a result; the outcome
    // is handed back even when a comparison fails.
    const std::string nodes = client.state("nodes");
    const std::string minds = client.state("knowledgeBases");
    const std::string user = client.state("user");
    auto outcome = client.run(operation, args);
    EXPECT_EQ(client.state("nodes"), nodes) << operation;
    EXPECT_EQ(client.state("knowledgeBases"), minds) << operation;
    EXPECT_EQ(client.state("user"), user) << operation;
    return outcome;
  }
  // An operation that gave nothing parses to a JSON null, so tests check IsObject before they
  // index into the result where that could happen.
  json::Document result(const testing::Outcome& o) { return parseJson(o.result); }

  Client client;
  Server server;
};

// An expired id token or an expired access token is enough for a refresh, while a session with
// both valid is returned without a single request. With no application name in the settings, the
// refresh is sent under "io".
TEST_F(ExtensionTest, AuthenticateKeepsValidTokensAndRefreshesExpiredOnes) {
  const std::string expired = jwtExpiring(kNowSec - 10, "old");
  struct Case {
    const char* name;
    std::string session;
    bool refreshes;
    std::string application;  // the setting
  } cases[] = {
      {"valid tokens", sessionJson(), false, "vantrel"},
      {"expired id token", sessionJson(expired), true, "vantrel"},
      {"expired access token", sessionJson(kUser, expired), true, "vantrel"},
      {"no application name", sessionJson(expired), true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    client.access.api().settings.applicationName = c.application;
    // The rows share one client and one server, so the log has to be emptied for the "no request"
    // check to speak of this row alone.
    server.log.clear();
    auto o = run("extension/authenticate", c.session);
    auto session = result(o);
    ASSERT_TRUE(session.IsObject()) << o.result;
    if (!c.refreshes) {
      EXPECT_TRUE(server.log.empty());
      EXPECT_EQ(json::getString(session, "id_token"), kUser);
    } else {
      ASSERT_EQ(client.transport.size() > 0, true);
      // The transport still holds the exchanges of earlier rows, so this row's refresh is the last
      // one, not the first. The ASSERT above keeps back() from being called on an empty list.
      const auto& sent = client.transport.exchanges().back().request;
      auto body = parseJson(sent.body);
      EXPECT_EQ(json::getString(body, "refreshToken"), "refresh-1");
      EXPECT_EQ(json::getString(body, "application"), c.application.empty() ? "io" : c.application);
      EXPECT_NE(json::getString(session, "id_token"), expired);
      EXPECT_EQ(json::getString(session, "refresh_token"), "refresh-1");  // none came back
    }
    // With or without a refresh, the id token handed back is also the one the API's token holder
    // now uses for the user.
    EXPECT_EQ(client.access.api().auth.userToken().value_or(""),
              json::getString(session, "id_token"));
  }
}

// Two ways to end with null: a session that has no id token, and an expired one whose refresh the
// server answers with 401.
TEST_F(ExtensionTest, AuthenticateGivesNothingWithoutAnIdTokenOrWhenTheRefreshFails) {
  EXPECT_EQ(run("extension/authenticate", R"({"access_token":"x"})").result, "null");
  server.refreshFails = true;
  auto o = run("extension/authenticate", sessionJson(jwtExpiring(kNowSec - 1)));
  EXPECT_EQ(o.result, "null");
}

TEST_F(ExtensionTest, OpenKBKeepsTheMindTokenToItselfAndOnlyAppliedAreas) {
  // Taken before the run so that the later comparison shows the opened mind's token went into the
  // result and not into the shared holder.
  const auto before = client.access.api().auth.kbToken();
  auto o = run("extension/openKB", R"({"session":)" + sessionJson() + R"(,"kbId":"kb-1"})");
  auto opened = result(o);
  ASSERT_TRUE(opened.IsObject()) << o.result;
  EXPECT_EQ(json::getString(opened, "kbToken"), kMindA);
  EXPECT_EQ(json::getString(opened["knowledgeBase"], "name"), "One");
  EXPECT_EQ(json::member(opened["knowledgeBase"], "nodes"), nullptr);
  ASSERT_EQ(opened["areas"].Size(), 1u);
  EXPECT_EQ(json::getString(opened["areas"][0], "name"), "Kept");
  EXPECT_EQ(json::member(opened["areas"][0], "nodeMappings"), nullptr);
  // The compact read went with the mind's token; the holder's is untouched.
  EXPECT_EQ(server.log.back(), "GET knowledge-base/kb-1/compact @a");
  EXPECT_EQ(client.access.api().auth.kbToken(), before);
  // The first request is authorised with the session's id token, not its access token.
  EXPECT_EQ(header(client.transport.request(0), "Authorization"), "Bearer " + kUser);

  // The token for kb-1 is still given out, but the read that follows it fails, and then the whole
  // result is null and not a partly opened mind.
  server.failing.push_back("GET knowledge-base/kb-1/compact @a");
  EXPECT_EQ(run("extension/openKB", R"({"session":)" + sessionJson() + R"(,"kbId":"kb-1"})").result,
            "null");
  // kb-9 has no route, so its token request gets status 200 with "{}". A reply without a kb_token
  // therefore counts as a failure although the status is good.
  EXPECT_EQ(run("extension/openKB", R"({"session":)" + sessionJson() + R"(,"kbId":"kb-9"})").result,
            "null");
}

// The result on failure is "[]" where the other operations give "null", so the caller has a list
// either way. The "@-" in the failing entry also fixes that the list is read without a mind token.
TEST_F(ExtensionTest, GetKBSGivesAnEmptyListOnFailure) {
  EXPECT_EQ(result(run("extension/getKBS", R"({"session":)" + sessionJson() + "}")).Size(), 2u);
  server.failing.push_back("GET knowledge-base/accessible @-");
  EXPECT_EQ(run("extension/getKBS", R"({"session":)" + sessionJson() + "}").result, "[]");
}

TEST_F(ExtensionTest, ReadSelectionAcceptsOnlyTheEventsShapeAndNormalisesIt) {
  // The text alone already fills the byte limit, so the JSON around it takes the contents over.
  // The title below is one character past its own limit.
  const std::string big(operations::kMaxSelectionBytes, 'x');
  const std::string longTitle(operations::kMaxTitleLength + 1, 't');
  // The url may be missing, but if present it must be a text. The first two rows are used again by
  // index after the loop, so they have to stay first and in this order.
  struct Case {
    const char* name;
    std::string payload;
    bool accepted;
  } cases[] = {
      {"a selection", R"({"title":"Page","url":"https://x.test","metaData":{"contents":[
          {"type":"paragraph","children":[{"text":"a"},{"text":"b"}]}]}})",
       true},
      {"no url", R"({"title":"Page","metaData":{"contents":[{"text":"loose"}]}})", true},
      {"title not a text", R"({"title":5,"metaData":{"contents":[]}})", false},
      {"title too long", R"({"title":")" + longTitle + R"(","metaData":{"contents":[]}})", false},
      {"no metaData", R"({"title":"Page"})", false},
      {"contents not a list", R"({"title":"P","metaData":{"contents":"<b>x</b>"}})", false},
      {"contents not a document", R"({"title":"P","metaData":{"contents":[7]}})", false},
      {"url not a text", R"({"title":"P","url":{},"metaData":{"contents":[]}})", false},
      {"contents too large", R"({"title":"P","metaData":{"contents":[{"text":")" + big + R"("}]}})",
       false},
      {"not an object", R"("text")", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto o = run("extension/readSelection", c.payload);
    // The output is cut to 200 characters because a wrongly accepted oversized selection would
    // otherwise be printed in full.
    EXPECT_EQ(o.result != "null", c.accepted) << o.result.substr(0, 200);
  }
  // The two equal leaves merge; a loose leaf gets its paragraph.
  auto note = result(run("extension/readSelection", cases[0].payload));
  EXPECT_EQ(json::getString(note, "name"), "Page");
  EXPECT_EQ(json::stringify(note["contents"]),
            R"([{"type":"paragraph","children":[{"text":"ab"}]}])");
  auto loose = result(run("extension/readSelection", cases[1].payload));
  EXPECT_EQ(json::getString(loose["contents"][0], "type"), "paragraph");
}

// Both texts are compared whole, so stripping the tags and escaping them would each fail here: the
// characters come back exactly as they were sent.
TEST_F(ExtensionTest, ReadSelectionKeepsMarkupAsText) {
  auto note = result(run("extension/readSelection",
                         R"({"title":"<img src=x onerror=alert(1)>","metaData":{"contents":[
      {"type":"paragraph","children":[{"text":"<script>alert(1)</script>"}]}]}})"));
  EXPECT_EQ(json::getString(note, "name"), "<img src=x onerror=alert(1)>");
  EXPECT_EQ(json::getString(note["contents"][0]["children"][0], "text"),
            "<script>alert(1)</script>");
}

// A successful save is two requests in a fixed order: the node with the given mind's token, then
// the onboarding step without one. The node was given no icon or colour, and the operation fills
// in both before sending.
TEST_F(ExtensionTest, CreateNodeUsesTheGivenMindAndCompletesSaveViaExtension) {
  auto o = run("extension/createNode", R"({"session":)" + sessionJson() + R"(,"kbToken":")" +
                                           kMindB + R"(","node":{"name":"Sel","contents":[]}})");
  EXPECT_EQ(json::getString(result(o), "id"), "new-b");
  ASSERT_GE(server.log.size(), 2u);
  EXPECT_EQ(server.log[0], "POST node @b");
  EXPECT_EQ(server.log[1], "POST onboarding/steps/SAVE_VIA_IO/complete @-");
  auto body = parseJson(client.transport.request(0).body);
  EXPECT_EQ(json::getString(body, "icon"), "NoteDefault");
  EXPECT_FALSE(json::getString(body, "color").empty());

  server.log.clear();
  // With the creation failing, the step must not be completed, so the log ends after one entry.
  server.failing.push_back("POST node @b");
  o = run("extension/createNode",
          R"({"session":)" + sessionJson() + R"(,"kbToken":")" + kMindB + R"(","node":{}})");
  EXPECT_EQ(o.result, "null");
  EXPECT_EQ(server.log, std::vector<std::string>{"POST node @b"});  // no step completed
  // Without a mind token nothing is sent.
  server.log.clear();
  EXPECT_EQ(run("extension/createNode", R"({"session":)" + sessionJson() + R"(,"node":{}})").result,
            "null");
  EXPECT_TRUE(server.log.empty());
}

// The file part comes first in the form. The name "Pic" makes a round trip: it is sent as a form
// part, which the server reads and echoes in its reply.
TEST_F(ExtensionTest, CreateResourceSendsThePictureAsItsFile) {
  auto o = run(
      "extension/createResource",
      R"({"session":)" + sessionJson() + R"(,"kbToken":")" + kMindA +
          R"(","input":{"name":"Pic"},"file":{"name":"image.png","type":"image/png","blobRef":"b1"}})");
  EXPECT_EQ(json::getString(result(o), "name"), "Pic");
  const auto& form = *client.transport.request(0).form;
  ASSERT_FALSE(form.parts.empty());
  EXPECT_EQ(form.parts[0].name, "file");
  EXPECT_EQ(form.parts[0].fileName, "image.png");
  EXPECT_EQ(form.parts[0].contentType, "image/png");
  EXPECT_EQ(server.log[1], "POST onboarding/steps/SAVE_VIA_IO/complete @-");
}

// The server says the node is in A and B, and the selection is A and C. So B is deleted and both A
// and C are applied, A again although it was already there. In the result "new-A" takes the place
// of "m1", and "new-C" is added.
TEST_F(ExtensionTest, UpdateRemovesDeselectedAreasAndKeepsOneMembershipPerArea) {
  auto o = run("extension/updateNodeAndApplyAreas",
               R"({"session":)" + sessionJson() + R"(,"kbToken":")" + kMindA +
                   R"(","values":{"id":"n1","name":"Note","description":"","thumbnail":""},
                   "selectedAreas":[{"id":"A"},{"id":"C"}]})");
  auto node = result(o);
  ASSERT_TRUE(node.IsObject()) << o.result;
  // The PATCH: no empty description, the empty picture as null.
  auto patch = parseJson(client.transport.request(0).body);
  EXPECT_EQ(json::member(patch, "description"), nullptr);
  ASSERT_NE(json::member(patch, "thumbnail"), nullptr);
  EXPECT_TRUE(patch["thumbnail"].IsNull());
  // Skips the PATCH, which comes first, and sorts the others, so the test does not depend on the
  // order in which the area requests go out. Sorting puts the DELETE before the POSTs.
  std::vector<std::string> sent(server.log.begin() + 1, server.log.end());
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent,
            (std::vector<std::string>{"DELETE areas/B/nodes/n1 @a", "POST areas/A/nodes/n1 @a",
                                      "POST areas/C/nodes/n1 @a"}));
  // A was kept and applied again: it stays once, as the server last gave it.
  std::vector<std::string> ids;
  for (const auto& m : node["areaMappings"].GetArray()) ids.push_back(json::getString(m, "id"));
  EXPECT_EQ(ids, (std::vector<std::string>{"new-A", "new-C"}));
}

// The upload has to come before the PATCH, because the PATCH carries the address the upload
// returned. The upload goes without a mind token, as its "@-" shows.
TEST_F(ExtensionTest, UpdateUploadsAPictureFirstAndGivesNothingOnAFailure) {
  auto o = run("extension/updateNodeAndApplyAreas",
               R"({"session":)" + sessionJson() + R"(,"kbToken":")" + kMindA +
                   R"(","values":{"id":"n1"},"selectedAreas":[],
                   "thumbnail":{"name":"p.png","type":"image/png","data":"bytes"}})");
  ASSERT_NE(o.result, "null");
  EXPECT_EQ(server.log[0], "POST upload @-");
  EXPECT_EQ(json::getString(parseJson(client.transport.request(1).body), "thumbnail"),
            "https://files.test/p.png");

  // An empty selection means both A and B are to be removed. Failing just the removal from A is
  // enough for the result to be null and an error to be reported, even though the PATCH itself
  // succeeded.
  server.failing.push_back("DELETE areas/A/nodes/n1 @a");
  o = run("extension/updateNodeAndApplyAreas", R"({"session":)" + sessionJson() +
                                                   R"(,"kbToken":")" + kMindA +
                                                   R"(","values":{"id":"n1"},"selectedAreas":[]})");
  EXPECT_EQ(o.result, "null");
  EXPECT_EQ(o.reports, std::vector<std::string>{"error: failed to update item"});
  // Values without an id name no node to update, so the operation gives null.
  EXPECT_EQ(run("extension/updateNodeAndApplyAreas",
                R"({"session":)" + sessionJson() + R"(,"kbToken":"x","values":{}})")
                .result,
            "null");
}

TEST_F(ExtensionTest, AreasAppliedRemovedAndCreatedOnTheKeptNode) {
  // The pieces join into one request: base leaves its object open after a comma, the area goes in
  // the middle, and node ends with two braces, the second closing the request.
  const std::string base = R"({"session":)" + sessionJson() + R"(,"kbToken":")" + kMindA + R"(",)";
  const std::string node = R"("node":{"id":"n1","areaMappings":[
      {"id":"m1","areaId":"A","nodeId":"n1"},{"id":"m2","areaId":"B","nodeId":"n1"}]}})";
  // The three operations each receive the same original node, not the previous result. From two
  // memberships, applying A again leaves two, removing A leaves one, and creating an area gives
  // three.
  auto applied = result(run("extension/applyNodeArea", base + R"("area":{"id":"A"},)" + node));
  ASSERT_EQ(applied["areaMappings"].Size(), 2u);  // A replaced, not doubled
  EXPECT_EQ(json::getString(applied["areaMappings"][0], "id"), "new-A");
  EXPECT_EQ(json::getString(parseJson(client.transport.exchanges().back().request.body)["data"],
                            "appliedFrom"),
            "vantrel");

  auto removed = result(run("extension/removeNodeArea", base + R"("area":{"id":"A"},)" + node));
  ASSERT_EQ(removed["areaMappings"].Size(), 1u);
  EXPECT_EQ(json::getString(removed["areaMappings"][0], "areaId"), "B");

  auto made =
      result(run("extension/createAndApplyNodeArea", base + R"("area":{"name":"New"},)" + node));
  EXPECT_EQ(json::getString(made["area"], "name"), "New");
  EXPECT_EQ(made["node"]["areaMappings"].Size(), 3u);
  // Creating and applying takes two requests, the area first and then the membership that needs
  // its new id. The second to last request is therefore the creation.
  auto sentArea = parseJson(client.transport.request(client.transport.size() - 2).body);
  EXPECT_FALSE(json::getString(sentArea, "color").empty());  // a random one
}

// The log is compared whole, which fixes the order and also shows that a move, unlike a save,
// completes no onboarding step. If the item were deleted first, a failed creation would lose it.
TEST_F(ExtensionTest, MoveCreatesInTheTargetBeforeRemovingFromTheSource) {
  const std::string move = R"({"session":)" + sessionJson() + R"(,"fromKbToken":")" + kMindA +
                           R"(","toKbToken":")" + kMindB + R"(",)";
  auto o =
      run("extension/moveNoteToKb",
          move + R"("node":{"id":"n1","name":"Sel","contents":[{"text":"x"}],"areaMappings":[]}})");
  auto moved = result(o);
  EXPECT_EQ(server.log, (std::vector<std::string>{"POST node @b", "DELETE node/n1 @a"}));
  EXPECT_EQ(json::getString(moved["node"], "id"), "new-b");
  EXPECT_TRUE(json::getBool(moved, "sourceRemoved"));
  auto body = parseJson(client.transport.request(0).body);
  EXPECT_EQ(json::getString(body, "name"), "Sel");
  // The old id is left out of the creation, and the item gets the id the target's reply gives it,
  // "new-b".
  EXPECT_EQ(json::member(body, "id"), nullptr);

  // A failed creation removes nothing.
  server.log.clear();
  // Assigning replaces the list where push_back would add to it, so this failure is gone when the
  // next case sets its own.
  server.failing = {"POST node @b"};
  o = run("extension/moveNoteToKb", move + R"("node":{"id":"n1","name":"Sel"}})");
  EXPECT_EQ(o.result, "null");
  EXPECT_EQ(server.log, std::vector<std::string>{"POST node @b"});

  // A failed removal keeps both copies and says so.
  server.log.clear();
  server.failing = {"DELETE node/n1 @a"};
  o = run("extension/moveNoteToKb", move + R"("node":{"id":"n1","name":"Sel"}})");
  // The default is true, so a result that lacks the field fails the check just as one that wrongly
  // says true does.
  EXPECT_FALSE(json::getBool(result(o), "sourceRemoved", true));
  EXPECT_EQ(o.reports,
            std::vector<std::string>{std::string("error: ") + operations::kMoveLeftCopy});
}

// A moved resource is sent as a form with the address of its stored file, in the same order as a
// note: created in B, then deleted from A. The input has no icon, so "LinkDefault" is filled in.
TEST_F(ExtensionTest, MoveResourceMakesItAgainFromItsStoredAddress) {
  auto o = run("extension/moveResourceToKb",
               R"({"session":)" + sessionJson() + R"(,"fromKbToken":")" + kMindA +
                   R"(","toKbToken":")" + kMindB +
                   R"(","node":{"id":"n1","name":"Pic","description":"d","resource":{
                   "url":"https://files.test/x.jpg","previewUrl":"https://files.test/x-p.jpg",
                   "data":{"k":1}}}})");
  ASSERT_NE(o.result, "null");
  EXPECT_EQ(server.log, (std::vector<std::string>{"POST resource @b", "DELETE node/n1 @a"}));
  // Gathers the form by part name. A part that was not sent reads as an empty text and so fails
  // its comparison.
  std::map<std::string, std::string> parts;
  for (const auto& p : client.transport.request(0).form->parts) parts[p.name] = p.data;
  EXPECT_EQ(parts["url"], "https://files.test/x.jpg");
  EXPECT_EQ(parts["icon"], "LinkDefault");
  EXPECT_EQ(parts["previewUrl"], "https://files.test/x-p.jpg");
  EXPECT_EQ(parts["description"], "d");
  EXPECT_EQ(parts["data"], R"({"k":1})");
}

// An entry is identified by area and node together. In the third row, id 3 has the same pair as id
// 1 and takes its position, giving 3, 2 and not 2, 3. The same area with another node is a
// separate membership, and entries lacking both ids are kept as they are, not merged with each
// other.
TEST(UniqueAreaMappings, OneEntryPerAreaAndNodeTheLaterWinning) {
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      {"[]", "[]"},
      {R"([{"id":1,"areaId":"a","nodeId":"n"},{"id":2,"areaId":"b","nodeId":"n"}])",
       R"([{"id":1,"areaId":"a","nodeId":"n"},{"id":2,"areaId":"b","nodeId":"n"}])"},
      {R"([{"id":1,"areaId":"a","nodeId":"n"},{"id":2,"areaId":"b","nodeId":"n"},{"id":3,"areaId":"a","nodeId":"n"}])",
       R"([{"id":3,"areaId":"a","nodeId":"n"},{"id":2,"areaId":"b","nodeId":"n"}])"},
      {R"([{"id":1,"areaId":"a","nodeId":"n"},{"id":2,"areaId":"a","nodeId":"m"}])",
       R"([{"id":1,"areaId":"a","nodeId":"n"},{"id":2,"areaId":"a","nodeId":"m"}])"},
      {R"([{"id":1},{"id":2}])", R"([{"id":1},{"id":2}])"},
  };
  for (const auto& c : cases) {
    // The comparison is on the JSON text, so the order of the entries and of the members inside
    // them counts too.
    EXPECT_EQ(json::stringify(operations::uniqueAreaMappings(parseJson(c.input))), c.expected)
        << c.input;
  }
}

}  // namespace
}  // namespace corvexa::engine
