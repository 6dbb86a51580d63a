/*
 * Checks the store with the slices the registry really makes: their order and stored keys, what
 * they start from, which payloads they take, and how changes reach listeners and selectors. Each
 * test builds its own store in virtual time, dispatches "slice/action" with a parsed payload and
 * compares the slice's state as exact JSON text, so the order of fields counts as well. The last
 * test goes through the engine instead, which takes payloads as text and adds the selectors.
 */
#include "corvexa/engine/store/store.h"

#include <gtest/gtest.h>

#include "corvexa/engine/store/engine.h"
#include "corvexa/engine/store/slices/registry.h"

namespace corvexa::engine {
namespace {

// Uses EXPECT because ASSERT cannot stand in a function that returns a value; a text that does not
// parse fails the test and is printed.
json::Document parse(const std::string& text) {
  auto r = json::parse(text);
  EXPECT_TRUE(r.isOk()) << text;
  return std::move(r.value());
}

// The key must name a registered slice, as the slice found is used directly.
std::string state(const Store& store, std::string_view key) {
  json::Writer w;
  store.slice(key)->writeState(w);
  return w.str();
}

// The stored key can differ from the slice's key, as in "knowledge-bases" and "time_machine". It
// is part of the name the data is saved under, so changing one would leave data saved earlier
// behind.
TEST(Registry, SlicesInOrderWithTheirStoredKeysAndVersions) {
  VirtualScheduler scheduler;
  Store store(makeRegisteredSlices(), scheduler);
  struct Row {
    const char* key;
    const char* persistKey;
    int version;
  } rows[] = {
      {"theme", "theme", 0},
      {"session", "session", 1},
      {"knowledgeBases", "knowledge-bases", 0},
      {"areas", "areas", 0},
      {"nodes", "nodes", 0},
      {"filters", "filters", 2},
      {"relations", "relations", 0},
      {"quillarion", "quillarion", 0},
      {"user", "user", 0},
      {"timeMachine", "time_machine", 0},
      {"chat", "", 0},
      {"busy", "", 0},
  };
  // Stops the test on a different count, since the loop uses one index for both lists.
  ASSERT_EQ(store.slices().size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(store.slices()[i]->key(), rows[i].key);
    EXPECT_EQ(store.slices()[i]->persistKey(), rows[i].persistKey);
    EXPECT_EQ(store.slices()[i]->version(), rows[i].version);
  }
}

// Nothing is dispatched or restored first. Fields without a value are not written at all, which is
// why the session shows only loading and no tokens.
TEST(Registry, InitialStates) {
  VirtualScheduler scheduler;
  Store store(makeRegisteredSlices(), scheduler);
  EXPECT_EQ(state(store, "theme"),
            R"({"leftWidth":320,"rightWidth":320,"activeDetailTab":1,"activeOverviewDisplay":1})");
  EXPECT_EQ(state(store, "session"), R"({"loading":true})");
  EXPECT_EQ(
      state(store, "knowledgeBases"),
      R"({"knowledgeBases":[],"knowledgeBaseIconLibs":[],"synchronizing":true,"staticImages":[]})");
  EXPECT_EQ(
      state(store, "filters"),
      R"({"areaIds":[],"labelIds":[],"nodeTypes":[],"nodeOverviewSort":{"field":"updatedAt","asc":false},"search":"","showOnlyExclusiveAreaItems":false})");
  EXPECT_EQ(state(store, "user"), R"({"onboardingSteps":[]})");
  EXPECT_EQ(state(store, "timeMachine"),
            R"({"domains":[],"selectedDomainUUIDs":[],"mergeDomains":true,"jobIds":[],)"
            R"("endedJobIds":[],"transferCheck":"idle"})");
}

// The cases share one store, so the second 400 is refused only because the first was taken. Widths
// may be fractions such as 250.5, but a tab of 0.5 is refused, and so is an overview display of 3
// where 2 is accepted.
TEST(ThemeActions, ReplaceTheirFieldAndRefuseValuesThatDoNotFit) {
  VirtualScheduler scheduler;
  Store store(makeRegisteredSlices(), scheduler);
  struct Case {
    const char* type;
    const char* payload;
    bool changes;
  } cases[] = {
      {"theme/setLeftWidth", "400", true},
      {"theme/setLeftWidth", "400", false},  // same value: no change
      {"theme/setRightWidth", "250.5", true},
      {"theme/setActiveDetailTab", "0", true},
      {"theme/setActiveOverviewDisplay", "2", true},
      {"theme/setLeftWidth", "\"wide\"", false},
      {"theme/setActiveOverviewDisplay", "3", false},
      {"theme/setActiveDetailTab", "0.5", false},
      {"theme/unknownAction", "1", false},
      {"nosuchslice/setLeftWidth", "1", false},
      {"setLeftWidth", "1", false},
  };
  for (const auto& c : cases) {
    auto payload = parse(c.payload);
    EXPECT_EQ(store.dispatch(c.type, payload), c.changes) << c.type << " " << c.payload;
  }
  // Only accepted values are left: the width is still 400 after "wide" and the two misaddressed
  // actions.
  EXPECT_EQ(
      state(store, "theme"),
      R"({"leftWidth":400,"rightWidth":250.5,"activeDetailTab":0,"activeOverviewDisplay":2})");
}

// The clock starts at 1700000000123 and is never moved, so that number is what
// refreshTokenObtained must hold.
TEST(SessionActions, AuthenticateLogoutAndLoading) {
  VirtualScheduler scheduler(1700000000123);
  Store store(makeRegisteredSlices(), scheduler);
  // Moves loading away from its initial true, so that the false seen after logout proves it was
  // kept and not reset.
  store.dispatch("session/setLoadingSession", parse("false"));
  store.dispatch("session/authenticate",
                 parse(R"({"id_token":"id.a.b","access_token":"ac.c.d","refresh_token":"rt"})"));
  EXPECT_EQ(
      state(store, "session"),
      R"({"idToken":"id.a.b","accessToken":"ac.c.d","refreshToken":"rt","refreshTokenObtained":1700000000123,"loading":false})");

  // Without a refresh token the field becomes null rather than keeping the old one.
  store.dispatch("session/authenticate", parse(R"({"id_token":"i2","access_token":"a2"})"));
  EXPECT_EQ(
      state(store, "session"),
      R"({"idToken":"i2","accessToken":"a2","refreshToken":null,"refreshTokenObtained":1700000000123,"loading":false})");

  // A sign-in answer without tokens changes nothing.
  EXPECT_FALSE(store.dispatch("session/authenticate", parse(R"({"refresh_token":"x"})")));

  EXPECT_TRUE(store.dispatch("session/logout"));
  EXPECT_EQ(state(store, "session"), R"({"loading":false})");  // loading kept
}

TEST(StoreListeners, ToldWhichSlicesChangedAndVersionsMove) {
  VirtualScheduler scheduler;
  Store store(makeRegisteredSlices(), scheduler);
  std::vector<std::vector<std::string>> seen;
  // The listener records the change before it dispatches, so the order in seen is the order of the
  // announcements. Its own dispatch is announced with "session" in front, which fails the test for
  // "theme" and ends the chain.
  int id = store.subscribe([&](const std::vector<std::string>& changed) {
    seen.push_back(changed);
    // A listener may dispatch; that change is announced next.
    if (changed.front() == "theme") store.dispatch("session/setLoadingSession", parse("false"));
  });
  store.dispatch("theme/setLeftWidth", parse("500"));
  store.dispatch("theme/setLeftWidth", parse("500"));  // no change, no call
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::vector<std::string>{"theme"});
  EXPECT_EQ(seen[1], std::vector<std::string>{"session"});
  // Versions start at 0 and count changes, not dispatches: the width was sent twice but changed
  // once.
  EXPECT_EQ(store.version("theme"), 1u);
  EXPECT_EQ(store.version("nodes"), 0u);
  store.unsubscribe(id);
  // 501 is a real change, so only the ended subscription can explain why nothing more is recorded.
  store.dispatch("theme/setLeftWidth", parse("501"));
  EXPECT_EQ(seen.size(), 2u);
}

TEST(StoreListeners, ABatchIsAnnouncedOnceWithEverySliceItChanged) {
  VirtualScheduler scheduler;
  Store store(makeRegisteredSlices(), scheduler);
  std::vector<std::vector<std::string>> seen;
  store.subscribe([&](const std::vector<std::string>& changed) { seen.push_back(changed); });
  {
    // The batch ends with its scope, and the announcement is made then. Session is changed before
    // theme on purpose, to show that the announced order is not the order of the dispatches.
    Store::Batch outer(store);
    store.dispatch("session/setLoadingSession", parse("false"));
    {
      Store::Batch inner(store);
      store.dispatch("theme/setLeftWidth", parse("500"));
      // The second change to theme in the batch: its version goes to 2, yet it is named only once
      // in the announcement.
      store.dispatch("theme/setRightWidth", parse("200"));
    }
    EXPECT_TRUE(seen.empty());  // the inner batch ends inside the outer one
    // Versions move at once: selectors read inside the batch see the change.
    EXPECT_EQ(store.version("theme"), 2u);
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (std::vector<std::string>{"theme", "session"}));  // registry order

  // A batch that changes nothing says nothing.
  store.beginBatch();
  // The width is already 500, so this batch ends with no change to announce.
  store.dispatch("theme/setLeftWidth", parse("500"));
  store.endBatch();
  store.endBatch();  // one too many: ignored
  EXPECT_EQ(seen.size(), 1u);
  // Also shows that the surplus endBatch left the nesting count intact, as this change is
  // announced straight away.
  store.dispatch("theme/setLeftWidth", parse("501"));  // outside a batch: at once
  EXPECT_EQ(seen.size(), 2u);
}

TEST(Selectors, MemoisedOnTheSlicesTheyRead) {
  VirtualScheduler scheduler;
  // Without a storage the engine keeps nothing, which this test does not need.
  Engine engine(nullptr, scheduler);
  auto& registry = engine.selectors();
  std::string first = engine.select("theme", "");
  engine.dispatch("session/setLoadingSession", "false");  // unrelated slice
  EXPECT_EQ(engine.select("theme", ""), first);
  EXPECT_EQ(registry.computeCount("theme"), 1);
  // A stamp lets a caller notice a change without selecting: it differs after the dispatch, before
  // the selector has been run again.
  std::string stampBefore = engine.stamp("theme");
  engine.dispatch("theme/setLeftWidth", "330");
  EXPECT_NE(engine.stamp("theme"), stampBefore);
  EXPECT_NE(engine.select("theme", ""), first);
  EXPECT_EQ(registry.computeCount("theme"), 2);
  // An unknown name gives the JSON text "null", not an error.
  EXPECT_EQ(engine.select("no-such-selector", ""), "null");
}

}  // namespace
}  // namespace corvexa::engine
