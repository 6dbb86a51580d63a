// The client's own engine against the real server: its account and content
// operations sent through the libcurl transport to a server on loopback.
// This is where the two sides are shown to agree on paths, bodies and
// answers.
#include <gtest/gtest.h>

#include <algorithm>

#include "corvexa/engine/http/curl_transport.h"
#include "corvexa/engine/operations/client_services.h"
#include "corvexa/engine/store/engine.h"
#include "mind_fixture.h"

namespace corvexa::server::testing {
namespace {

// What an operation answered.
struct Outcome {
  // Set by the callback; run loops until it is true or its rounds are used up.
  bool finished = false;
  json::Document result;
  std::vector<std::string> reports;  // "error: text", "success: text"
};

// Joins a real server, supplied by MindFixture, to a client engine whose clock is virtual. Tests
// call run, which starts an operation and drives the scheduler and the transport by hand until the
// answer arrives. Nothing on the client moves between calls, so a test can read the store with
// state without waiting.
class EngineClientTest : public MindFixture {
 protected:
  // The social sign-in goes through the server's development stand-in.
  EngineClientTest()
      : MindFixture([](Settings& s) { s.socialStandIn = true; }),
        scheduler_(systemNowMs()),
        engine_(&storage_, scheduler_),
        access_(engine_, settingsFor(origin(), server_->port()), transport_) {
    access_.api().console = [this](const std::string& line) { console_.push_back(line); };
    // Sent before any account operation and with no callback, since its answer is not needed;
    // runPending then runs the work it left due.
    engine_.call("persistStore", "", nullptr);
    scheduler_.runPending();
  }

  // Static because the constructor calls it while members are still being built. The audience is
  // the same address as the core API, and authDomain carries host and port without a scheme.
  static engine::ClientSettings settingsFor(const std::string& origin, uint16_t port) {
    engine::ClientSettings s;
    s.coreApiUrl = origin + "/core";
    s.assistantApiUrl = origin;
    s.authDomain = "127.0.0.1:" + std::to_string(port);
    s.authClientId = "corvexa-web";
    s.authAudience = origin + "/core";
    s.origin = origin;
    return s;
  }

  // Runs `operation` to its end over the network.
  Outcome run(const std::string& operation, const std::string& args = "") {
    // Shared with the callback, so an answer that comes after the loop has given up still writes
    // to live memory.
    auto outcome = std::make_shared<Outcome>();
    engine_.call(operation, args, [outcome](const std::string& text) {
      outcome->finished = true;
      auto doc = parseJson(text);
      if (const json::Value* r = json::member(doc, "result")) {
        // The parsed document dies with this callback, so the result is copied into memory owned
        // by the outcome's own document.
        outcome->result.CopyFrom(*r, outcome->result.GetAllocator());
      }
      // The reports member is read without a check: an answer must carry the array even when there
      // is nothing to report.
      for (const auto& r : json::member(doc, "reports")->GetArray()) {
        outcome->reports.push_back(json::getString(r, "type") + ": " +
                                   json::getString(r, "message"));
      }
    });
    // runPending goes first so that work the operation has queued can start its request before the
    // transport is polled. The limit of 2000 rounds turns an operation that never answers into a
    // failed expectation instead of a test that hangs.
    for (int i = 0; i < 2000 && !outcome->finished; ++i) {
      scheduler_.runPending();
      transport_.poll(10);
    }
    EXPECT_TRUE(outcome->finished) << operation;
    // A JSON document can't be copied, so the outcome is moved out.
    return std::move(*outcome);
  }

  // Moves the server's clock and brings the client's to the same time (the
  // client's virtual clock stands still while requests run).
  void later(int64_t seconds) {
    // The server's clock moves first and the client then catches up with it. After later(3601) the
    // client jumps by 3601 seconds plus the real time that passed while its own clock stood still.
    // The check keeps the client's clock from being moved by zero or backwards.
    advance(seconds);
    int64_t serverNow = systemNowMs() + offsetMs_.load();
    if (serverNow > scheduler_.now()) scheduler_.advance(serverNow - scheduler_.now());
  }

  // Gives the slice as JSON text: tests either parse it or search it for an id or token.
  std::string state(const std::string& slice) { return engine_.select(slice, ""); }

  // Members are built in the order they are declared: the engine needs the scheduler and storage,
  // and access_ needs the engine and transport. Moving a line here can hand a constructor an
  // object that does not exist yet.
  engine::VirtualScheduler scheduler_;
  engine::MemoryStorage storage_;
  engine::Engine engine_;
  engine::CurlTransport transport_;
  engine::ClientServices access_;
  std::vector<std::string> console_;
};

TEST_F(EngineClientTest, SignUpSignInReadTheAccountAndSignOut) {
  auto up = run("signUp", R"({"username":"ann@example.com","password":"correct horse"})");
  // The streamed text is evaluated only when the expectation fails, and then the list has a first
  // entry.
  EXPECT_TRUE(up.reports.empty()) << up.reports[0];
  EXPECT_EQ(json::getString(up.result, "email"), "ann@example.com");

  // The same address a second time gets a general refusal that does not say the account exists.
  // The weak password below, by contrast, is told exactly what to change.
  auto refused = run("signUp", R"({"username":"ann@example.com","password":"correct horse"})");
  EXPECT_TRUE(refused.result.IsNull());
  EXPECT_EQ(refused.reports, std::vector<std::string>{"error: Invalid sign up"});
  auto weak = run("signUp", R"({"username":"bob@example.com","password":"short"})");
  EXPECT_EQ(weak.reports,
            std::vector<std::string>{"error: Password is too weak: use at least 8 characters"});

  auto wrong = run("login", R"({"username":"ann@example.com","password":"not it at all"})");
  EXPECT_TRUE(wrong.result.IsNull());
  EXPECT_EQ(wrong.reports, std::vector<std::string>{"error: Wrong username or password"});

  // The metadata sent with the sign-in is stored on the account: the report confirms it, and getMe
  // below reads signupAppVersion back.
  auto in = run(
      "login",
      R"({"username":"ann@example.com","password":"correct horse","signupMetadata":{"signupSource":"vantrel","signupAppVersion":"0.0.0","signupPlatform":"test agent","referralSource":""}})");
  ASSERT_TRUE(in.result.IsObject()) << (in.reports.empty() ? "" : in.reports[0]);
  EXPECT_EQ(in.reports, std::vector<std::string>{"success: Signup metadata has been updated"});
  EXPECT_NE(state("session").find(json::getString(in.result, "refresh_token")), std::string::npos);

  auto me = run("getMe");
  EXPECT_EQ(json::getString(me.result, "email"), "ann@example.com");
  EXPECT_EQ(json::getString(me.result, "signupAppVersion"), "0.0.0");
  // An account made with a password has no social provider, so the answer is null; for one made
  // through a provider it is the provider's name.
  EXPECT_EQ(run("isSocmedLogin", json::stringify(me.result)).result.IsNull(), true);

  auto steps = run("getOnboardingSteps");
  ASSERT_TRUE(steps.result.IsArray());
  // The number of steps is fixed, so adding or dropping a step on the server means changing it
  // here.
  EXPECT_EQ(steps.result.Size(), 19u);
  EXPECT_TRUE(steps.reports.empty());
  // The first completion answers with the step as an object, the second with plain true, so a
  // caller can't expect isCompleted both times.
  auto done = run("completeOnboarding", R"("CORVEXA_AI_V2")");
  EXPECT_TRUE(done.reports.empty()) << done.reports[0];
  EXPECT_TRUE(json::getBool(done.result, "isCompleted"));
  EXPECT_EQ(run("completeOnboarding", R"("CORVEXA_AI_V2")").result.IsTrue(), true)
      << "already completed: no request";
  auto unknown = run("completeOnboarding", R"("NO_SUCH_STEP")");
  EXPECT_EQ(unknown.reports, std::vector<std::string>{"error: Failed to complete onboarding step"});
  auto reread = run("getOnboardingSteps");
  for (const auto& s : reread.result.GetArray()) {
    if (json::getString(s, "key") == "initial_kb_creation") {
      EXPECT_TRUE(json::getBool(s, "isCompleted"));
    }
  }

  auto domains = run("getUserDomains");
  ASSERT_TRUE(domains.result.IsArray());
  // A user with no domains gets an empty list, not null and not an error.
  EXPECT_EQ(domains.result.Size(), 0u);
  EXPECT_TRUE(domains.reports.empty());

  run("logout");
  EXPECT_EQ(run("getMe").result.IsObject(), true)
      << "the holder keeps its token until the next sign-in";
}

TEST_F(EngineClientTest, ProfileChangesPictureUploadAndPasswordChange) {
  run("signUp", R"({"username":"ann@example.com","password":"correct horse"})");
  ASSERT_TRUE(run("login", R"({"username":"ann@example.com","password":"correct horse"})")
                  .result.IsObject());

  // The length is given because the bytes contain zeros. Without it the string would end at the
  // first one and hold 8 bytes instead of 16.
  std::string png = json::quote(std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
  auto updated =
      run("updateUser",
          R"({"name":"Ann Lee","picture":null,"file":{"name":"me.png","type":"image/png","data":)" +
              png + "}}");
  ASSERT_TRUE(updated.result.IsObject()) << (updated.reports.empty() ? "" : updated.reports[0]);
  EXPECT_EQ(updated.reports, std::vector<std::string>{"success: User data has been updated"});
  EXPECT_EQ(json::getString(updated.result, "name"), "Ann Lee");
  std::string picture = json::getString(updated.result, "picture");
  // rfind with position 0 only matches at the start, so this asks whether the picture's address
  // begins with the server's own /files/ path.
  EXPECT_EQ(picture.rfind(origin() + "/files/", 0), 0u) << picture;
  // The test client takes a path, so the origin is cut off the front.
  EXPECT_EQ(client().get(picture.substr(origin().size())).header("content-type"), "image/png");

  // With no file in the call, a null picture removes the present one. In the first update picture
  // was null as well, but the file took its place.
  auto removed = run("updateUser", R"({"name":"Ann Lee","picture":null})");
  EXPECT_TRUE(json::member(removed.result, "picture")->IsNull());

  // The wrong current password must change nothing: the next call still succeeds with the old one.
  auto wrong = run(
      "changePassword",
      R"({"password":"not it at all","newPassword":"new password","confirmNewPassword":"new password"})");
  EXPECT_TRUE(wrong.result.IsNull());
  EXPECT_EQ(wrong.reports, std::vector<std::string>{"error: Failed to change password"});
  auto changed = run(
      "changePassword",
      R"({"password":"correct horse","newPassword":"new password","confirmNewPassword":"new password"})");
  EXPECT_FALSE(changed.result.IsNull());
  EXPECT_EQ(changed.reports, std::vector<std::string>{"success: Password has been updated"});
  // Signing in anew shows that the server, and not just the engine, took the new password.
  EXPECT_TRUE(run("login", R"({"username":"ann@example.com","password":"new password"})")
                  .result.IsObject());
}

TEST_F(EngineClientTest, ExpiredTokensAreRefreshedBeforeTheRequestAndAtStart) {
  run("signUp", R"({"username":"ann@example.com","password":"correct horse"})");
  auto in = run("login", R"({"username":"ann@example.com","password":"correct horse"})");
  // Both tokens are kept to compare later: a refresh must replace the ID token and leave the
  // refresh token as it was.
  std::string refresh = json::getString(in.result, "refresh_token");
  std::string firstId = json::getString(in.result, "id_token");

  later(3601);  // the ID token has expired on both sides
  auto me = run("getMe");
  EXPECT_EQ(json::getString(me.result, "email"), "ann@example.com") << "the pre-flight refreshed";
  EXPECT_NE(*access_.api().auth.userToken(), firstId);
  EXPECT_EQ(*access_.api().auth.refreshToken(), refresh);

  // The token from the first refresh has to expire too, so that this call starts with nothing
  // valid but the refresh token.
  later(3601);
  auto refreshed = run("refreshToken", R"({"refreshToken":)" + json::quote(refresh) + "}");
  ASSERT_TRUE(refreshed.result.IsObject());
  EXPECT_FALSE(json::getString(refreshed.result, "id_token").empty());
  EXPECT_NE(state("session").find(refresh), std::string::npos)
      << "the session keeps its refresh token";

  // An unknown refresh token ends in a null result, and the operation still finishes.
  auto bad = run("refreshToken", R"({"refreshToken":"not-a-token"})");
  EXPECT_TRUE(bad.result.IsNull());
}

TEST_F(EngineClientTest, ResetMailAndSocialSignInThroughTheProvider) {
  run("signUp", R"({"username":"ann@example.com","password":"correct horse"})");
  auto reset = run("resetPassword", R"({"email":"ann@example.com"})");
  EXPECT_TRUE(reset.result.IsTrue());
  EXPECT_EQ(reset.reports,
            std::vector<std::string>{"success: We've sent a new password to your email"});
  // The mail is looked for on the server's side, since the engine's success report alone does not
  // show that one was sent.
  EXPECT_EQ(outbox().size(), 1u);

  // The engine only makes the address to visit. From here to the redirect the test plays the
  // browser, then gives the code back to the engine.
  auto social = run("socialLogin", R"({"connection":"apple","state":"st-9","refererUrl":"/auth"})");
  std::string url = json::getString(social.result, "url");
  ASSERT_EQ(url.rfind(origin() + "/authorize?", 0), 0u) << url;
  auto page = client().get(url.substr(origin().size()));
  ASSERT_EQ(page.status, 200) << page.body;
  // Parsing decodes the fields, so redirect_uri has to be encoded again before it goes into the
  // form below. It is taken from the engine's own address so that both steps name the same one.
  FormFields query = parseFormEncoded(url.substr(url.find('?') + 1));
  auto confirmed =
      client().request("POST", "/lo/authorize",
                       "client_id=corvexa-web&connection=apple&redirect_uri=" +
                           encodeQueryValue(formValue(query, "redirect_uri").value_or("")) +
                           "&state=st-9&email=al%40example.com&action=continue",
                       {"Content-Type: application/x-www-form-urlencoded"});
  // The redirect is read and not followed: its target is a client page, and the code is in its
  // query.
  ASSERT_EQ(confirmed.status, 302);
  std::string location = confirmed.header("location");
  // The redirect address already has a query holding the refererUrl given to socialLogin, with
  // /auth written as %2Fauth, so the code is added after an ampersand.
  ASSERT_EQ(location.rfind(origin() + "/auth/callback?refererUrl=%2Fauth&code=", 0), 0u)
      << location;
  FormFields back = parseFormEncoded(location.substr(location.find('?') + 1));
  // The state must come back unchanged, since a client uses it to match the answer to its own
  // request.
  EXPECT_EQ(formValue(back, "state"), "st-9");

  auto exchanged =
      run("exchangeCode", R"({"code":)" + json::quote(formValue(back, "code").value_or("")) + "}");
  ASSERT_TRUE(exchanged.result.IsObject());
  EXPECT_FALSE(json::getBool(exchanged.result, "err"));
  // The account is now the one named in the provider's form, not the one that signed up with a
  // password at the start.
  auto me = run("getMe");
  EXPECT_EQ(json::getString(me.result, "email"), "al@example.com");
  auto provider = run("isSocmedLogin", json::stringify(me.result));
  ASSERT_TRUE(provider.result.IsString());
  EXPECT_EQ(std::string(provider.result.GetString()), "apple");
}

// The store's content reduced to what both sides must agree on: items with
// their memberships, areas with theirs, relations; each list by id.
std::string contentOf(const std::string& nodesSlice, const std::string& areasSlice,
                      const std::string& relationsSlice) {
  // Writes a membership as area, dash, item and then its flags, such as "a1-n1 applied". Items and
  // areas both list memberships and both go through here, so a change that reached only one side
  // of the store shows up as a difference.
  auto mappings = [](const json::Value& list) {
    std::vector<std::string> out;
    // A missing list counts as an empty one.
    if (!list.IsArray()) return out;
    for (const auto& m : list.GetArray()) {
      out.push_back(json::getString(m, "areaId") + "-" + json::getString(m, "nodeId") +
                    (json::getBool(m, "applied") ? " applied" : "") +
                    (json::getBool(m, "rejected") ? " rejected" : "") +
                    (json::getBool(m, "suggestion") ? " suggestion" : ""));
    }
    // The order of memberships is not part of what the two sides must agree on.
    std::sort(out.begin(), out.end());
    return out;
  };
  auto join = [](const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += "[" + p + "]";
    return out;
  };
  std::vector<std::string> lines;
  auto nodes = parseJson(nodesSlice);
  for (const auto& n : nodes["nodes"].GetArray()) {
    const json::Value* icon = json::member(n, "icon");
    // An item without an icon is written with a dash. The time of its last change is included, so
    // the engine must hold the server's timestamp and not one of its own.
    lines.push_back("node " + json::getString(n, "id") + " " + json::getString(n, "name") + " " +
                    (icon && icon->IsString() ? icon->GetString() : "-") + " " +
                    json::getString(n, "updatedAt") + " " +
                    join(mappings(*json::member(n, "areaMappings"))));
  }
  auto areas = parseJson(areasSlice);
  for (const auto& a : areas["areas"].GetArray()) {
    lines.push_back("area " + json::getString(a, "id") + " " + json::getString(a, "name") +
                    (json::getBool(a, "applied") ? " applied" : "") +
                    (json::getBool(a, "rejected") ? " rejected" : "") + " " +
                    join(mappings(*json::member(a, "nodeMappings"))));
  }
  auto relations = parseJson(relationsSlice);
  for (const auto& r : relations["relations"].GetArray()) {
    lines.push_back("relation " + json::getString(r, "id") + " " +
                    json::getString(r, "sourceNodeId") + ">" + json::getString(r, "targetNodeId"));
  }
  // Lines sort by kind first and then by id, which makes the text independent of the order the
  // store keeps.
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// A graph without its vertices' icons: the server names them, the engine
// draws them.
std::string withoutIcons(json::Value& graph) {
  // The icons are removed from the caller's graph itself, not from a copy. Anything that is not an
  // object with nodes is written out as it is.
  if (graph.IsObject() && graph.HasMember("nodes")) {
    for (auto& v : graph["nodes"].GetArray()) v.RemoveMember("icon");
  }
  return json::stringify(graph);
}

// Adds a mind's content to the engine tests. The usual pattern is to change something through the
// engine, keep content() as text, then open the mind again and compare, which sets the engine's
// own bookkeeping against what the server stored.
class EngineContentTest : public EngineClientTest {
 protected:
  // Signs the engine in as `user` (made with `email`) and opens `mind`.
  void open(const std::string& email, const std::string& mind) {
    // The password is the one the fixture's account() must have used. A failed ASSERT leaves only
    // this helper, and the test goes on after it.
    ASSERT_TRUE(run("login", R"({"username":")" + email + R"(","password":"correct horse"})")
                    .result.IsObject());
    ASSERT_TRUE(run("syncKB", R"({"id":")" + mind + R"("})").result.IsTrue());
  }

  std::string content() { return contentOf(state("nodes"), state("areas"), state("relations")); }

  // The content as opening the mind again gives it.
  std::string reopened(const std::string& mind) {
    // EXPECT is used because ASSERT can't be used in a function that returns a value. Syncing
    // replaces what the store held, so the text to compare with must be taken before this call.
    EXPECT_TRUE(run("syncKB", R"({"id":")" + mind + R"("})").result.IsTrue());
    return content();
  }

  // For failure messages: gives the first report, or an empty text where reading reports[0] would
  // go past the end.
  static std::string report(const Outcome& o) { return o.reports.empty() ? "" : o.reports[0]; }
};

TEST_F(EngineContentTest, ItemsAreasMembershipsAndRelationsAgreeWithTheServer) {
  SignedIn owner = account("ann@example.com");
  std::string mind = createMind(owner);
  open("ann@example.com", mind);

  auto first = run("createNode", R"({"name":"First","description":""})");
  ASSERT_TRUE(first.result.IsObject()) << report(first);
  std::string a = json::getString(first.result, "id");
  // The call gave only a name and a description; the type, icon and color are filled in for it.
  EXPECT_EQ(json::getString(first.result, "type"), "Note");
  EXPECT_EQ(json::getString(first.result, "icon"), "NoteDefault");
  EXPECT_FALSE(json::getString(first.result, "color").empty());

  auto area = run("createArea", R"({"name":"Reading"})");
  ASSERT_TRUE(area.result.IsObject()) << report(area);
  std::string areaId = json::getString(area.result, "id");
  EXPECT_TRUE(json::getBool(area.result, "applied"));

  auto applied = run("applyNodeArea", R"({"area":")" + areaId + R"(","node":")" + a + R"("})");
  ASSERT_TRUE(applied.result.IsObject()) << report(applied);
  EXPECT_TRUE(json::getBool(applied.result, "applied"));
  EXPECT_TRUE(json::member(applied.result, "data")->IsObject());

  // This operation takes whole area objects and not ids, so the earlier answer is passed on as it
  // came.
  auto second = run("createNodeAndApplyAreas",
                    R"({"node":{"name":"Second"},"areas":[)" + json::stringify(area.result) + "]}");
  ASSERT_TRUE(second.result.IsObject()) << report(second);
  std::string b = json::getString(second.result, "id");
  EXPECT_EQ(second.result["areaMappings"].Size(), 1u);

  // Without this second the rename could carry the same time as the creation, and a store that
  // kept the old updatedAt would still match the server.
  later(1);
  auto renamed = run("updateNodeField",
                     R"({"id":")" + a + R"(","changes":{"name":"First, renamed","icon":"Acorn"}})");
  ASSERT_TRUE(renamed.result.IsObject()) << report(renamed);
  EXPECT_EQ(json::getString(renamed.result["iconRef"], "name"), "Acorn");
  // A change of name and icon must not drop the item's membership from the answer.
  EXPECT_EQ(renamed.result["areaMappings"].Size(), 1u);

  auto connected =
      run("connectNodes", R"({"sourceId":")" + a + R"(","targetIds":[")" + b + R"("]})");
  ASSERT_TRUE(connected.result.IsArray());
  EXPECT_EQ(connected.result.Size(), 1u);
  // The repeated call answers with an empty list, not with null or an error.
  EXPECT_EQ(run("connectNodes", R"({"sourceId":")" + a + R"(","targetIds":[")" + b + R"("]})")
                .result.Size(),
            0u)
      << "a known pair is not sent again";
  auto read = run("getNode", json::quote(a));
  ASSERT_TRUE(read.result.IsObject()) << report(read);
  // The link is listed on the first item because it was the source of the connection.
  EXPECT_EQ(read.result["outgoingLinks"].Size(), 1u);

  // The graph the server sends is the one the engine builds from its store.
  auto served = run("getAreaGraph");
  ASSERT_TRUE(served.result.IsObject());
  auto built = run("generateAreaGraph", "{}");
  ASSERT_TRUE(built.result.IsObject());
  // The graphs are compared as text, so the order of vertices and of their fields must agree too,
  // not only their content.
  EXPECT_EQ(withoutIcons(served.result), withoutIcons(built.result));
  auto activity = run("getAreasActivity");
  ASSERT_TRUE(activity.result.IsArray());
  ASSERT_EQ(activity.result.Size(), 1u);
  EXPECT_EQ(json::getString(activity.result[0], "id"), areaId);

  // Declining marks the second item's membership as rejected, and the comparison below expects the
  // flag to be the same on the server. removeNodeArea, used later, is a separate operation.
  auto declined =
      run("updateNodeAreaMapping", R"({"area":")" + areaId + R"(","node":")" + b +
                                       R"(","changes":{"rejected":true,"applied":false}})");
  ASSERT_TRUE(declined.result.IsObject()) << report(declined);
  EXPECT_TRUE(json::getBool(declined.result, "rejected"));

  // What the store holds now is what the server holds.
  std::string afterWrites = content();
  EXPECT_EQ(reopened(mind), afterWrites);

  // The pair is named the other way round from how it was connected, and this must still give no
  // error.
  EXPECT_TRUE(run("disconnectNodes", R"({"sourceId":")" + b + R"(","targetId":")" + a + R"("})")
                  .reports.empty());
  auto removed = run("removeNodeArea", R"({"area":")" + areaId + R"(","node":")" + a + R"("})");
  ASSERT_TRUE(removed.result.IsObject()) << report(removed);
  EXPECT_TRUE(run("deleteNode", json::quote(b)).result.IsTrue());
  std::string afterDeletes = content();
  // The id is searched for in the whole text, so a membership left behind in an area would be
  // found as well as the item itself.
  EXPECT_EQ(afterDeletes.find(b), std::string::npos);
  EXPECT_EQ(afterDeletes.find("relation "), std::string::npos);
  // A second round trip, now for the deletes: an item or relation gone only from the engine's
  // store would come back here.
  EXPECT_EQ(reopened(mind), afterDeletes);

  EXPECT_TRUE(run("deleteArea", json::quote(areaId)).result.IsTrue());
  EXPECT_EQ(reopened(mind).find(areaId), std::string::npos);
}

TEST_F(EngineContentTest, SuggestedAreasAreSettledThroughTheEngine) {
  SignedIn owner = account("ann@example.com");
  std::string mind = createMind(owner);
  // The suggestions are written straight into the database, so they must be there before open()
  // syncs the mind.
  auto db = database();
  std::string when = isoTime(systemNowMs());
  for (const char* id : {"suggested-1", "suggested-2"}) {
    // Four values fill the nine columns: the id is used again as the name and one time serves for
    // both dates, while the flags are written in the statement.
    auto st = db::prepare(
        *db,
        "INSERT INTO areas (id, mind_id, name, suggestion, applied, rejected,"
        " created_by, created_at, updated_at) VALUES (?1, ?2, ?1, 1, 0, 0, ?3, ?4, ?4)");
    ASSERT_TRUE(st.isOk());
    st.value()->bindText(1, id).bindText(2, mind).bindText(3, owner.userId).bindText(4, when);
    ASSERT_TRUE(db::run(*st.value()).isOk());
  }
  open("ann@example.com", mind);

  auto applied = run("applyArea", R"("suggested-1")");
  ASSERT_TRUE(applied.result.IsObject());
  // applyArea wraps the area together with suggested items, whereas rejectArea below answers with
  // the area itself.
  EXPECT_TRUE(json::getBool(applied.result["area"], "applied"));
  EXPECT_TRUE(applied.result["suggestedNodes"].IsArray());
  auto rejected = run("rejectArea", R"("suggested-2")");
  ASSERT_TRUE(rejected.result.IsObject());
  EXPECT_TRUE(json::getBool(rejected.result, "rejected"));
  std::string settled = content();
  // A line reads "area", id, name, flags. The name equals the id here, so the flag directly
  // follows the text searched for.
  EXPECT_NE(settled.find("suggested-1 applied"), std::string::npos) << settled;
  EXPECT_NE(settled.find("suggested-2 rejected"), std::string::npos) << settled;
  EXPECT_EQ(reopened(mind), settled);
}

// A viewer's engine is refused every change and keeps its store as it was.
TEST_F(EngineContentTest, AViewersChangesAreRefused) {
  SignedIn owner = account("ann@example.com");
  std::string mind = createMind(owner);
  // The engine will sign in as the viewer, so the owner's item is made by a direct request with
  // the owner's own token.
  auto item = mindCall("POST", "/core/node", owner, mindToken(owner, mind), R"({"name":"Shared"})");
  std::string id = json::getString(dataOf(item), "id");
  joinAs(owner, mind, "vic@example.com", MindRole::kViewer);
  open("vic@example.com", mind);
  std::string before = content();
  // Stops the test if the viewer can't see the item, because comparing an empty store before and
  // after would show nothing.
  ASSERT_NE(before.find(id), std::string::npos);

  auto created = run("createNode", R"({"name":"Mine"})");
  EXPECT_TRUE(created.result.IsNull());
  EXPECT_EQ(created.reports, std::vector<std::string>{"error: failed to create item"});
  auto changed = run("updateNodeField", R"({"id":")" + id + R"(","changes":{"name":"Changed"}})");
  EXPECT_EQ(changed.reports, std::vector<std::string>{"error: failed to update item"});
  EXPECT_TRUE(run("createArea", R"({"name":"Mine"})").result.IsNull());
  EXPECT_EQ(content(), before);
  // Reading must go on working after the refusals.
  EXPECT_TRUE(run("getNode", json::quote(id)).result.IsObject());
}

// The engine's mind operations against the real server: make, list, open,
// rename, delete; the stock pictures.
TEST_F(EngineContentTest, MindsAreMadeOpenedChangedAndDeleted) {
  SignedIn ann = account("ann@example.com");
  ASSERT_TRUE(run("login", R"({"username":"ann@example.com","password":"correct horse"})")
                  .result.IsObject());

  std::string png = json::quote(std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
  auto made = run("createKB", R"({"name":"Garden","description":"Plants","public":false,)"
                              R"("file":{"name":"g.png","type":"image/png","data":)" +
                                  png + "}}");
  ASSERT_TRUE(made.result.IsObject()) << report(made);
  std::string mind = json::getString(made.result, "id");
  EXPECT_EQ(json::getString(made.result, "createdByUser"), ann.userId);
  EXPECT_EQ(json::getString(made.result, "thumbnail").rfind(origin() + "/files/", 0), 0u);
  // The type says image/png but the data is plain text, so the upload is refused and with it the
  // whole mind.
  auto refused =
      run("createKB", R"({"name":"Bad","file":{"name":"a.png","type":"image/png","data":"text"}})");
  EXPECT_TRUE(refused.result.IsNull());
  EXPECT_EQ(refused.reports, std::vector<std::string>{"error: Failed to create mind"});

  auto listed = run("listKBs");
  ASSERT_TRUE(listed.result.IsArray());
  // Just one mind is listed, so the refused call left none behind.
  ASSERT_EQ(listed.result.Size(), 1u);
  EXPECT_EQ(json::getString(listed.result[0], "id"), mind);
  auto images = run("getKBStaticImages");
  ASSERT_TRUE(images.result.IsArray());
  ASSERT_GT(images.result.Size(), 0u);
  EXPECT_EQ(std::string(images.result[0].GetString()).rfind(origin() + "/static/kb-thumbnails/", 0),
            0u);

  std::string token = mindToken(ann, mind);
  // Made by a direct request, so the engine does not know the item until syncKB below brings it
  // in.
  ASSERT_EQ(mindCall("POST", "/core/node", ann, token, R"({"name":"Fern","icon":"Acorn"})").status,
            200);
  ASSERT_TRUE(run("syncKB", R"({"id":")" + mind + R"("})").result.IsTrue());
  auto kbs = parseJson(state("knowledgeBases"));
  EXPECT_EQ(json::getString(kbs["knowledgeBase"], "id"), mind);
  EXPECT_TRUE(json::getBool(kbs["knowledgeBasePermission"], "modify"));
  // The library list holds the icon used by the mind's only item.
  ASSERT_EQ(kbs["knowledgeBaseIconLibs"].Size(), 1u);
  EXPECT_EQ(json::getString(kbs["knowledgeBaseIconLibs"][0], "name"), "Acorn");
  EXPECT_NE(content().find("Fern"), std::string::npos);

  auto renamed = run("updateKB", R"({"id":")" + mind + R"(","name":"Herbarium","public":true})");
  ASSERT_TRUE(renamed.result.IsObject()) << report(renamed);
  EXPECT_EQ(json::getString(renamed.result, "name"), "Herbarium");
  EXPECT_TRUE(json::getBool(renamed.result, "public"));
  // The stored list must follow the rename as well, not only the answer to the call.
  EXPECT_EQ(json::getString(parseJson(state("knowledgeBases"))["knowledgeBases"][0], "name"),
            "Herbarium");

  EXPECT_TRUE(run("deleteKB", json::quote(mind)).result.IsTrue());
  EXPECT_EQ(run("listKBs").result.Size(), 0u);
  EXPECT_TRUE(run("syncKB", R"({"id":")" + mind + R"("})").result.IsNull()) << "gone";
  // Once the mind is gone its field may be absent or null; both count as no mind being open.
  EXPECT_TRUE(json::member(parseJson(state("knowledgeBases")), "knowledgeBase") == nullptr ||
              parseJson(state("knowledgeBases"))["knowledgeBase"].IsNull());
}

// The engine's sharing operations: the owner invites, the invited person
// joins with the mailed code, the owner changes and ends the share.
TEST_F(EngineContentTest, MindsAreSharedThroughTheEngine) {
  SignedIn owner = account("ann@example.com");
  std::string mind = createMind(owner, "Shared");
  // One engine plays both people in turn, and each sign-in below switches it. Kim's account must
  // exist before that.
  SignedIn kim = account("kim@example.com");
  ASSERT_TRUE(run("login", R"({"username":"ann@example.com","password":"correct horse"})")
                  .result.IsObject());

  auto invited =
      run("collabInvite",
          R"({"kbId":")" + mind +
              R"(","invite":{"email":"kim@example.com",)"
              R"("permissions":{"view":true,"modify":false,"remove":false,"expand":false}}})");
  ASSERT_TRUE(invited.result.IsObject());
  // The share's id, not the mind's, is what the owner later uses to change and to end the share.
  std::string share = json::getString(invited.result, "id");
  EXPECT_EQ(json::getString(invited.result, "knowledgeBaseId"), mind);
  auto shares = run("getCollabList", R"({"kbId":")" + mind + R"("})");
  ASSERT_TRUE(shares.result.IsArray());
  EXPECT_EQ(shares.result.Size(), 1u);

  ASSERT_TRUE(run("login", R"({"username":"kim@example.com","password":"correct horse"})")
                  .result.IsObject());
  auto unknown = run("collabJoin", R"({"code":"no-such-code"})");
  EXPECT_TRUE(unknown.result.IsNull());
  EXPECT_TRUE(unknown.reports.empty()) << "the screen says the code was not found";
  EXPECT_TRUE(run("getCollabList", R"({"kbId":")" + mind + R"("})").result.IsNull())
      << "only the owner lists shares";
  // The code comes from the mail sent to Kim, as it would for a real guest.
  auto joined = run("collabJoin", R"({"code":")" + invitationCode("kim@example.com") + R"("})");
  ASSERT_TRUE(joined.result.IsObject());
  EXPECT_EQ(json::getString(joined.result, "id"), mind);
  ASSERT_TRUE(run("syncKB", R"({"id":")" + mind + R"("})").result.IsTrue());
  // The default is true, so a permission missing from the store fails the check and only an
  // explicit false passes.
  EXPECT_FALSE(
      json::getBool(parseJson(state("knowledgeBases"))["knowledgeBasePermission"], "modify", true));
  EXPECT_TRUE(run("deleteKB", json::quote(mind)).result.IsNull()) << "a viewer deletes nothing";

  ASSERT_TRUE(run("login", R"({"username":"ann@example.com","password":"correct horse"})")
                  .result.IsObject());
  auto promoted =
      run("collabUpdate",
          R"({"kbId":")" + mind + R"(","collaborationId":")" + share +
              R"(","permissions":{"view":true,"modify":true,"remove":true,"expand":true}})");
  ASSERT_TRUE(promoted.result.IsObject());
  EXPECT_TRUE(json::getBool(*json::member(promoted.result, "permissions"), "modify"));
  // The new rights are read from a token requested after the change, independently of what the
  // engine holds.
  EXPECT_TRUE(json::getBool(claimsOf(mindToken(kim, mind)), "modify"));
  auto removed =
      run("collabRemove", R"({"kbId":")" + mind + R"(","collaborationId":")" + share + R"("})");
  EXPECT_TRUE(removed.result.IsTrue());
  // Once the share has ended no token is given for the mind, which the helper shows as an empty
  // string.
  EXPECT_EQ(mindToken(kim, mind), "");
}

TEST_F(EngineContentTest, LinksAndFilesBecomeItemsThroughTheEngine) {
  SignedIn owner = account("ann@example.com");
  std::string mind = createMind(owner);
  open("ann@example.com", mind);
  auto note = run("createNode", R"({"name":"Reading list"})");
  ASSERT_TRUE(note.result.IsObject()) << report(note);
  auto area = run("createArea", R"({"name":"Sources"})");
  ASSERT_TRUE(area.result.IsObject()) << report(area);

  // One call makes two items, connects them to the note and puts them in the area. The answers
  // come in the order of the files, which the checks below rely on.
  auto files = run("createResources",
                   R"({"files":[{"name":"paper.pdf","type":"application/pdf","data":"%PDF-1.4\n"},)"
                   R"({"name":"notes.txt","type":"text/plain","data":"plain words\n"}],)"
                   R"("connectTo":)" +
                       json::stringify(note.result) + R"(,"connectToAreas":[)" +
                       json::stringify(area.result) + "]}");
  ASSERT_TRUE(files.result.IsArray()) << report(files);
  ASSERT_EQ(files.result.Size(), 2u);
  EXPECT_EQ(json::getString(files.result[0], "name"), "paper.pdf");
  EXPECT_EQ(json::getString(files.result[0], "icon"), "FileDefault");
  EXPECT_EQ(json::getString(files.result[0]["resource"], "type"), "PDF");
  EXPECT_EQ(json::getString(files.result[1]["resource"], "type"), "File");
  // A text file gets the general type File and the link icon, unlike the PDF above with its own
  // type and the file icon.
  EXPECT_EQ(json::getString(files.result[1], "icon"), "LinkDefault");
  EXPECT_EQ(files.result[1]["areaMappings"].Size(), 1u);
  std::string fileUrl = json::getString(files.result[0]["resource"], "url");
  ASSERT_EQ(fileUrl.rfind(origin() + "/files/", 0), 0u) << fileUrl;
  // Fetching the address shows that the bytes were stored unchanged and are served from there.
  EXPECT_EQ(client().get(fileUrl.substr(origin().size())).body, "%PDF-1.4\n");

  // Text that is no address gives null, like the refused page that follows.
  EXPECT_TRUE(run("enrichLink", R"("not an address")").result.IsNull());
  // The server reads no internal page for anyone (link_enrichment_test.cc
  // reads real pages): the engine reports the refusal and gives nothing.
  auto refused = run("enrichLink", R"("http://10.0.0.1/private")");
  EXPECT_TRUE(refused.result.IsNull());
  EXPECT_EQ(refused.reports, std::vector<std::string>{"error: failed to enrich link"});
  // Only the result is used, as a place to parse made-up page data. It stands in for what
  // enrichLink would give, so the test needs no outside network.
  Outcome page;
  page.result.Parse(
      R"({"requestUrl":"https://en.wikipedia.org/wiki/Map","url":"https://en.wikipedia.org/wiki/Map",)"
      R"("title":"Map"})");
  auto link =
      run("createResources", R"({"data":{"url":"https://en.wikipedia.org/wiki/Map","name":"Map",)"
                             R"("thumbnail":"https://img.test/map.png","data":)" +
                                 json::stringify(page.result) + "}}");
  ASSERT_TRUE(link.result.IsArray()) << report(link);
  // A reference into link's document, so link must outlive it.
  const json::Value& made = link.result[0];
  // The type follows from the Wikipedia address; the call itself names none.
  EXPECT_EQ(json::getString(made["resource"], "type"), "WikiLink");
  // The one thumbnail given is expected in two places, as the resource's preview and as the item's
  // own picture.
  EXPECT_EQ(json::getString(made["resource"], "previewUrl"), "https://img.test/map.png");
  EXPECT_EQ(json::getString(made, "thumbnail"), "https://img.test/map.png");
  EXPECT_EQ(json::stringify(made["resource"]["data"]), json::stringify(page.result));

  // The new items lead the list, and the store holds what the server holds.
  auto nodes = parseJson(state("nodes"));
  EXPECT_EQ(json::getString(nodes["nodes"][0], "id"), json::getString(made, "id"));
  std::string afterWrites = content();
  // Guards the comparison below: connectTo must have made relations, or the two texts could agree
  // without any.
  EXPECT_NE(afterWrites.find("relation "), std::string::npos);
  EXPECT_EQ(reopened(mind), afterWrites);
}

}  // namespace
}  // namespace corvexa::server::testing
