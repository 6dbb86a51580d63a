// The token holder following the stored session, and the busy flags written
// into the store: what the page reads without copying anything across.
#include "corvexa/engine/session/session_tokens.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "../support/client_fixture.h"
#include "corvexa/engine/store/slices/registry.h"

namespace corvexa::engine {
namespace {

using testing::Client;
using testing::envelope;
using testing::jwtExpiring;
using testing::kNowSec;
using testing::parseJson;

std::string tokens(const std::string& id, const std::string& access, const char* refresh) {
  std::string text = R"({"id_token":")" + id + R"(","access_token":")" + access + '"';
  if (refresh) text += R"(,"refresh_token":")" + std::string(refresh) + '"';
  return text + "}";
}

TEST(SessionTokens, EveryChangeOfTheSessionsTokensReachesTheHolder) {
  Client c;
  AuthData& holder = c.access.api().auth;
  SessionTokens follow(c.engine.store(), holder);
  std::string first = jwtExpiring(kNowSec + 3600, "first");
  std::string second = jwtExpiring(kNowSec + 7200, "second");

  c.engine.dispatch("session/authenticate", tokens(first, "acc-1", "rt-1"));
  EXPECT_EQ(holder.userToken(), first);
  EXPECT_EQ(holder.accessToken(), "acc-1");
  EXPECT_EQ(holder.refreshToken(), "rt-1");
  EXPECT_EQ(json::getString(holder.userData(), "name"), "first");

  // A refresh without a refresh token stores null; the holder follows.
  c.engine.dispatch("session/authenticate", tokens(second, "acc-2", nullptr));
  EXPECT_EQ(holder.userToken(), second);
  EXPECT_EQ(holder.accessToken(), "acc-2");
  EXPECT_FALSE(holder.refreshToken());

  // Signing out leaves the holder to be overwritten by the next sign-in.
  c.engine.dispatch("session/logout", "");
  EXPECT_EQ(holder.userToken(), second);
}

TEST(SessionTokens, OtherChangesDoNotOverwriteWhatTheHolderWasGivenSince) {
  Client c;
  AuthData& holder = c.access.api().auth;
  std::string stored = jwtExpiring(kNowSec + 3600, "stored");
  c.engine.dispatch("session/authenticate", tokens(stored, "acc-1", "rt-1"));
  SessionTokens follow(c.engine.store(), holder);
  EXPECT_EQ(holder.userToken(), stored);  // taken at once

  // A code exchange fills the holder before the session; an unrelated
  // change of the session (its loading flag) must not undo it.
  std::string exchanged = jwtExpiring(kNowSec + 3600, "exchanged");
  ASSERT_TRUE(holder.setUserToken(exchanged).isOk());
  c.engine.dispatch("session/setLoadingSession", "false");
  c.engine.dispatch("theme/setLeftWidth", "400");
  EXPECT_EQ(holder.userToken(), exchanged);
}

TEST(SessionTokens, AStoredSessionIsInTheHolderOnceRehydrated) {
  MemoryStorage storage;
  std::string id = jwtExpiring(kNowSec + 3600, "kept");
  {
    Client before;
    before.engine.dispatch("session/authenticate", tokens(id, "acc-1", "rt-1"));
    before.scheduler.runPending();
    storage.setItem("persist:session", *before.storage.peek("persist:session"));
  }
  VirtualScheduler scheduler(testing::kNowMs);
  Engine engine(&storage, scheduler);
  ScriptedTransport transport(scheduler);
  ClientServices access(engine, testing::testSettings(), transport);
  SessionTokens follow(engine.store(), access.api().auth);
  EXPECT_FALSE(access.api().auth.userToken());
  engine.call("persistStore", "", nullptr);
  scheduler.runPending();
  EXPECT_EQ(access.api().auth.userToken(), id);
  EXPECT_EQ(access.api().auth.refreshToken(), "rt-1");
}

TEST(SessionTokens, AStoredIdTokenThatIsNotAJwtLeavesTheHolderAlone) {
  Client c;
  AuthData& holder = c.access.api().auth;
  SessionTokens follow(c.engine.store(), holder);
  c.engine.dispatch("session/authenticate", tokens("not-a-jwt", "acc-1", "rt-1"));
  EXPECT_FALSE(holder.userToken());
  EXPECT_FALSE(holder.accessToken());
}

TEST(BusyFlags, AnAttachedStateWritesEveryGroupsFlagIntoTheBusySlice) {
  Client c;
  c.access.busy().attach(c.engine.store());
  EXPECT_EQ(c.state("busy"), "{}");
  std::vector<std::string> heard;
  int id = c.engine.subscribe([&](const std::string& changed) { heard.push_back(changed); });

  auto outcome = c.start("login", R"({"username":"a@x.io","password":"pw"})");
  EXPECT_EQ(c.state("busy"), R"({"auth":{"state":true,"type":"login"}})");
  std::string token = jwtExpiring(kNowSec + 3600);
  c.transport.respond(0, 200, envelope(tokens(token, "acc-1", "rt-1")));
  ASSERT_TRUE(outcome->finished);
  EXPECT_EQ(c.state("busy"), R"({"auth":{"state":false,"type":null}})");
  // The flags come through the store's one subscription.
  EXPECT_NE(std::find(heard.begin(), heard.end(), R"(["busy"])"), heard.end());
  c.engine.unsubscribe(id);

  // Never stored.
  c.scheduler.runPending();
  EXPECT_FALSE(c.storage.peek("persist:"));
  for (const auto& [key, value] : c.storage.items())
    EXPECT_EQ(value.find("\"auth\""), std::string::npos) << key;
}

TEST(BusyFlags, TheSliceRefusesWhatIsNotAFlag) {
  VirtualScheduler scheduler;
  Store store(makeRegisteredSlices(), scheduler);
  struct Case {
    const char* payload;
    bool changes;
  } cases[] = {
      {R"({"group":"auth","state":true,"type":"login"})", true},
      {R"({"group":"auth","state":true,"type":"login"})", false},  // same flag
      {R"({"group":"auth","state":true,"type":"sign-up"})", true},
      {R"({"group":"auth","state":false,"type":"sign-up"})", true},  // idle: no kind
      {R"({"group":"","state":true})", false},
      {R"({"group":"auth","state":"yes"})", false},
      {R"({"state":true})", false},
      {R"("auth")", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(store.dispatch("busy/set", parseJson(c.payload)), c.changes) << c.payload;
  }
  json::Writer w;
  store.slice("busy")->writeState(w);
  EXPECT_EQ(w.str(), R"({"auth":{"state":false,"type":null}})");
}

}  // namespace
}  // namespace corvexa::engine
