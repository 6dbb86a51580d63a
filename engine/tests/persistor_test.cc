/*
 * Checks how the store's slices are saved to key-value storage and come back at the next start. A
 * Start joins an engine to a virtual clock over storage owned by the test, so two Starts over one
 * storage act as a restart. persistStore reads the items and calls back when the slices are ready;
 * later changes are written on a following scheduler turn, so a test runs the pending work before
 * it looks at the storage. The tests disturb that path with damaged items, slow reads, failed
 * writes or size limits.
 */
#include "corvexa/engine/persist/persistor.h"

#include <gtest/gtest.h>

#include "corvexa/engine/store/engine.h"

namespace corvexa::engine {
namespace {

// Each field is JSON text inside a JSON string, so the number 320 is stored as "320" and _persist
// has escaped quotes.
constexpr const char* kThemeInitialItem =
    R"({"leftWidth":"320","rightWidth":"320","activeDetailTab":"1","activeOverviewDisplay":"1","_persist":"{\"version\":0,\"rehydrated\":true}"})";

// One client start: an engine over shared storage, rehydrated in virtual time.
struct Start {
  explicit Start(MemoryStorage* storage) : engine(storage, scheduler) {}
  void rehydrate() {
    engine.call("persistStore", "", [this](const std::string& r) { done = (r == "true"); });
    scheduler.runPending();
  }
  std::string state(std::string_view key) { return engine.select(std::string(key), ""); }

  // Members are built in this order, and the engine takes the scheduler when it is built, so the
  // scheduler must come first. It is also destroyed after the engine.
  VirtualScheduler scheduler;
  Engine engine;
  bool done = false;
};

// Items are written even when nothing was stored or changed. Each slice has its own version, such
// as 1 for session and 2 for filters, and the user item holds only _persist because its fields are
// not stored.
TEST(Persistence, FirstStartWritesEveryItemInTheStoredFormat) {
  MemoryStorage storage;
  Start start(&storage);
  start.rehydrate();
  ASSERT_TRUE(start.done);
  EXPECT_EQ(storage.peek("persist:theme"), kThemeInitialItem);
  EXPECT_EQ(storage.peek("persist:session"),
            R"({"loading":"true","_persist":"{\"version\":1,\"rehydrated\":true}"})");
  EXPECT_EQ(
      storage.peek("persist:knowledge-bases"),
      R"({"knowledgeBases":"[]","knowledgeBaseIconLibs":"[]","staticImages":"[]","_persist":"{\"version\":0,\"rehydrated\":true}"})");
  EXPECT_EQ(storage.peek("persist:user"), R"({"_persist":"{\"version\":0,\"rehydrated\":true}"})");
  EXPECT_EQ(
      storage.peek("persist:filters"),
      R"({"areaIds":"[]","labelIds":"[]","nodeTypes":"[]","nodeOverviewSort":"{\"field\":\"updatedAt\",\"asc\":false}","search":"\"\"","showOnlyExclusiveAreaItems":"false","_persist":"{\"version\":2,\"rehydrated\":true}"})");
  EXPECT_TRUE(storage.peek("persist:time_machine").has_value());
  EXPECT_EQ(storage.items().size(), 10u);
}

TEST(Persistence, RestartRestoresWhatTheLastStartStored) {
  MemoryStorage storage;
  {
    Start first(&storage);
    first.rehydrate();
    first.engine.dispatch("theme/setLeftWidth", "412");
    first.engine.dispatch("session/authenticate",
                          R"({"id_token":"i.d.t","access_token":"a.c.c","refresh_token":"r"})");
    first.engine.dispatch("session/setLoadingSession", "false");
    // Writes wait for a later turn, so without this call the changes would be lost when the first
    // start ends.
    first.scheduler.runPending();
  }
  // Text gains an inner pair of quotes while numbers and booleans do not, so each value comes back
  // with its type. The dispatched tokens held no refreshTokenObtained; the session slice adds it.
  EXPECT_EQ(
      storage.peek("persist:session"),
      R"({"idToken":"\"i.d.t\"","accessToken":"\"a.c.c\"","refreshToken":"\"r\"","refreshTokenObtained":"1700000000000","loading":"false","_persist":"{\"version\":1,\"rehydrated\":true}"})");
  Start second(&storage);
  second.rehydrate();
  EXPECT_EQ(second.state("theme"),
            R"({"leftWidth":412,"rightWidth":320,"activeDetailTab":1,"activeOverviewDisplay":1})");
  EXPECT_EQ(
      second.state("session"),
      R"({"idToken":"i.d.t","accessToken":"a.c.c","refreshToken":"r","refreshTokenObtained":1700000000000,"loading":false})");
}

// Step 1 sets loading to true, so the stored false survives only where the step was skipped.
// Version 0 and a missing version, taken as -1, are below 1 and run it; 1 and 7 do not.
TEST(Persistence, MigrationsRunFromTheStoredVersion) {
  struct Case {
    const char* name;
    const char* item;
    const char* session;
  } cases[] = {
      {"version 0 gets step 1",
       R"({"idToken":"\"t\"","loading":"false","_persist":"{\"version\":0,\"rehydrated\":true}"})",
       R"({"idToken":"t","loading":true})"},
      {"no _persist counts as -1", R"({"idToken":"\"t\"","loading":"false"})",
       R"({"idToken":"t","loading":true})"},
      {"current version is taken as stored",
       R"({"idToken":"\"t\"","loading":"false","_persist":"{\"version\":1,\"rehydrated\":true}"})",
       R"({"idToken":"t","loading":false})"},
      {"a newer version is taken as stored",
       R"({"idToken":"\"t\"","loading":"false","_persist":"{\"version\":7,\"rehydrated\":true}"})",
       R"({"idToken":"t","loading":false})"},
  };
  for (const auto& c : cases) {
    MemoryStorage storage;
    storage.setItem("persist:session", c.item);
    Start start(&storage);
    start.rehydrate();
    EXPECT_EQ(start.state("session"), c.session) << c.name;
  }
}

// An item that cannot be parsed is dropped whole: in the third case leftWidth is readable, yet it
// stays at 320 because rightWidth is not. The fresh item then replaces the damaged one.
TEST(Persistence, UnreadableItemsLeaveTheSliceAtItsInitialStateAndAreRewritten) {
  const char* items[] = {
      "{not json",
      "[1,2]",
      R"({"leftWidth":"400","rightWidth":"{oops"})",  // one bad field spoils the item
      R"({"leftWidth":400})",                         // a value that is not JSON text
      "",
  };
  for (const char* item : items) {
    MemoryStorage storage;
    storage.setItem("persist:theme", item);
    Start start(&storage);
    start.rehydrate();
    EXPECT_TRUE(start.done);
    EXPECT_EQ(start.state("theme"),
              R"({"leftWidth":320,"rightWidth":320,"activeDetailTab":1,"activeOverviewDisplay":1})")
        << item;
    EXPECT_EQ(storage.peek("persist:theme"), kThemeInitialItem) << item;
  }
}

// Each value here is valid JSON, so the item is kept and its fields are checked one by one. The
// text "wide" and the display 9 give way to the initial 320 and 1, while 280 is taken.
TEST(Persistence, StoredValuesThatDoNotFitAreSkippedFieldByField) {
  MemoryStorage storage;
  storage.setItem("persist:theme",
                  R"({"leftWidth":"\"wide\"","rightWidth":"280","activeOverviewDisplay":"9"})");
  Start start(&storage);
  start.rehydrate();
  EXPECT_EQ(start.state("theme"),
            R"({"leftWidth":320,"rightWidth":280,"activeDetailTab":1,"activeOverviewDisplay":1})");
}

// The stored synchronizing is ignored while lastUpdate in the same item is restored. The write
// after rehydration then removes old copies of the excluded fields from the storage.
TEST(Persistence, FieldsNeverStoredAreNeitherWrittenNorRead) {
  MemoryStorage storage;
  storage.setItem(
      "persist:knowledge-bases",
      R"({"synchronizing":"false","lastUpdate":"1700000000999","staticImages":"[\"a.png\"]"})");
  storage.setItem("persist:user", R"({"user":"{\"id\":\"u1\"}","onboardingSteps":"[{}]"})");
  Start start(&storage);
  start.rehydrate();
  EXPECT_EQ(
      start.state("knowledgeBases"),
      R"({"knowledgeBases":[],"knowledgeBaseIconLibs":[],"synchronizing":true,"lastUpdate":1700000000999,"staticImages":["a.png"]})");
  EXPECT_EQ(start.state("user"), R"({"onboardingSteps":[]})");
  EXPECT_EQ(storage.peek("persist:user")->find("onboardingSteps"), std::string::npos);
  EXPECT_EQ(storage.peek("persist:knowledge-bases")->find("synchronizing"), std::string::npos);
}

TEST(Persistence, ALiveChangeBeforeRehydrationWinsOverTheStoredField) {
  MemoryStorage storage;
  storage.setItem("persist:theme", R"({"leftWidth":"400","rightWidth":"410"})");
  Start start(&storage);
  // Reads answer after 100 ms, which leaves a gap for a change between the request and its answer.
  storage.delayReads(&start.scheduler, 100);
  start.engine.call("persistStore", "", [&](const std::string&) { start.done = true; });
  start.engine.dispatch("theme/setLeftWidth", "500");
  start.scheduler.advance(100);
  ASSERT_TRUE(start.done);
  // The choice is made field by field: leftWidth keeps the live 500, and the untouched rightWidth
  // takes the stored 410.
  EXPECT_EQ(start.state("theme"),
            R"({"leftWidth":500,"rightWidth":410,"activeDetailTab":1,"activeOverviewDisplay":1})");
}

// The theme slice has no panelMode, yet the value is carried along and written again, so a client
// that does know the field does not lose it.
TEST(Persistence, UnknownStoredFieldsSurviveARoundTrip) {
  MemoryStorage storage;
  storage.setItem("persist:theme", R"({"leftWidth":"400","panelMode":"{\"x\":1}"})");
  Start start(&storage);
  start.rehydrate();
  start.scheduler.runPending();
  EXPECT_NE(storage.peek("persist:theme")->find(R"("panelMode":"{\"x\":1}")"), std::string::npos);
}

TEST(Persistence, ASlowStoreIsGivenUpAfterFiveSecondsAndItsLateAnswerIgnored) {
  MemoryStorage storage;
  storage.setItem("persist:theme", R"({"leftWidth":"400"})");
  Start start(&storage);
  // The answers are due at 6000 ms, one second past the limit. The start goes on at 5000 ms, and
  // the last advance, to 7000 ms, covers the late answers.
  storage.delayReads(&start.scheduler, 6000);
  start.engine.call("persistStore", "", [&](const std::string&) { start.done = true; });
  start.scheduler.advance(4999);
  EXPECT_FALSE(start.done);
  start.scheduler.advance(1);
  EXPECT_TRUE(start.done);
  start.scheduler.advance(2000);  // the late answers arrive now
  // Applying the late 400 now could undo changes made since the start went on.
  EXPECT_EQ(start.state("theme"),
            R"({"leftWidth":320,"rightWidth":320,"activeDetailTab":1,"activeOverviewDisplay":1})");
  // The live state was written over the stored one once the slice went on.
  EXPECT_EQ(storage.peek("persist:theme"), kThemeInitialItem);
}

TEST(Persistence, ChangesAreWrittenOnTheNextTurnOnceAndFailedWritesAreIgnored) {
  MemoryStorage storage;
  Start start(&storage);
  start.rehydrate();
  // Rehydration writes items of its own, so the count is taken after it and only the growth is
  // compared.
  int writes = storage.writeCount();
  start.engine.dispatch("theme/setLeftWidth", "401");
  start.engine.dispatch("theme/setLeftWidth", "402");
  EXPECT_EQ(storage.writeCount(), writes);  // not inside the dispatch
  start.scheduler.runPending();
  EXPECT_EQ(storage.writeCount(), writes + 1);
  EXPECT_NE(storage.peek("persist:theme")->find(R"("leftWidth":"402")"), std::string::npos);

  // A failed write also removes the stored item; otherwise the older 402 would come back at the
  // next start as if it were current.
  storage.failWrites(true);
  start.engine.dispatch("theme/setLeftWidth", "403");
  start.scheduler.runPending();
  EXPECT_EQ(start.state("theme").find("403") != std::string::npos, true);  // live state unaffected
  EXPECT_FALSE(storage.peek("persist:theme").has_value());                 // no stale copy left
  storage.failWrites(false);
  // Only the right width changes here, but a write holds the whole slice, so the 403 that failed
  // before is stored now.
  start.engine.dispatch("theme/setRightWidth", "300");
  start.scheduler.runPending();
  EXPECT_NE(storage.peek("persist:theme")->find(R"("leftWidth":"403")"), std::string::npos);
}

// A storage that refuses items larger than a quota, as a page's local
// storage does when it is full.
class SmallStorage : public MemoryStorage {
 public:
  explicit SmallStorage(size_t quota) : quota_(quota) {}
  // The limit applies to the value of one item, not to the total, and a value of exactly the quota
  // still fits. Some items can therefore be stored while others are refused.
  Status setItem(const std::string& key, const std::string& value) override {
    if (value.size() > quota_) return Status::ioError("quota exceeded");
    return MemoryStorage::setItem(key, value);
  }

 private:
  size_t quota_;
};

// The mind and its nodes are separate items, so one can be written while the other fails. If the
// old nodes stayed, a restart would show them under the new mind.
TEST(Persistence, ARestartNeverShowsTheItemsOfAnotherMind) {
  SmallStorage storage(4096);
  {
    Start start(&storage);
    start.rehydrate();
    start.engine.dispatch("knowledgeBases/setKnowledgeBase", R"({"id":"small","name":"Small"})");
    start.engine.dispatch("nodes/setNodes", R"({"nodes":[{"id":"s1","name":"small item"}]})");
    start.scheduler.runPending();
    ASSERT_NE(storage.peek("persist:nodes")->find("small item"), std::string::npos);

    // The big mind opens: its items do not fit in the storage.
    std::string big = R"({"nodes":[)";
    // Each entry takes at least 46 bytes, so 200 of them need over 9000 and exceed the quota of
    // 4096, while the short item naming the big mind fits.
    for (int i = 0; i < 200; ++i) {
      if (i) big += ',';
      big += R"({"id":"b)" + std::to_string(i) + R"(","name":"big item with a long name"})";
    }
    start.engine.dispatch("knowledgeBases/setKnowledgeBase", R"({"id":"big","name":"Big"})");
    start.engine.dispatch("nodes/setNodes", big + "]}");
    start.scheduler.runPending();
    EXPECT_NE(start.state("nodes").find("b199"), std::string::npos);  // live state is whole
  }
  Start again(&storage);
  again.rehydrate();
  EXPECT_NE(again.state("knowledgeBases").find(R"("id":"big")"), std::string::npos);
  EXPECT_EQ(again.state("nodes").find("small item"), std::string::npos);
  EXPECT_EQ(again.state("nodes"), R"({"nodes":[]})");
}

TEST(Persistence, AnItemTooLargeForAnyBrowserIsNotOfferedAndItsCopyRemoved) {
  MemoryStorage storage;
  Start start(&storage);
  start.rehydrate();
  start.engine.dispatch("nodes/setNodes", R"({"nodes":[{"id":"s1","name":"small item"}]})");
  start.scheduler.runPending();
  ASSERT_TRUE(storage.peek("persist:nodes").has_value());
  const int writes = storage.writeCount();
  // The name alone is as long as the limit, so the text around it takes the item over. The
  // unchanged write count shows that the storage was not even asked to take it.
  std::string name(Persistor::kMaxItemBytes, 'x');
  start.engine.dispatch("nodes/setNodes", R"({"nodes":[{"id":"b1","name":")" + name + R"("}]})");
  start.scheduler.runPending();
  EXPECT_EQ(storage.writeCount(), writes);
  EXPECT_FALSE(storage.peek("persist:nodes").has_value());
}

// The callback runs inside the call itself, before any pending work, so a caller must be ready for
// it that early.
TEST(Persistence, WithoutStorageTheStoreRunsUnpersisted) {
  Start start(nullptr);
  start.engine.call("persistStore", "", [&](const std::string& r) { start.done = r == "true"; });
  EXPECT_TRUE(start.done);  // at once, nothing to wait for
  start.engine.dispatch("theme/setLeftWidth", "401");
  start.scheduler.runPending();
  EXPECT_EQ(start.scheduler.pendingCount(), 0u);
}

// persistStore is not called here. A write at this point would replace the stored 400 with the
// initial 320 before it had been read.
TEST(Persistence, NothingIsWrittenBeforeRehydration) {
  MemoryStorage storage;
  storage.setItem("persist:theme", R"({"leftWidth":"400"})");
  Start start(&storage);
  start.engine.dispatch("theme/setRightWidth", "300");
  start.scheduler.runPending();
  EXPECT_EQ(storage.peek("persist:theme"), R"({"leftWidth":"400"})");
}

}  // namespace
}  // namespace corvexa::engine
