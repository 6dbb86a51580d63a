/*
 * Checks the engine's verbs as a host would use them, with JSON text going in and coming out.
 * Select and dispatch read and change slices, call starts an operation, and subscribers hear which
 * slices changed. The changes made within one call or one step are gathered and announced together
 * when it ends.
 */
#include "corvexa/engine/store/engine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace corvexa::engine {
namespace {

TEST(EngineVerbs, BadInputChangesNothing) {
  VirtualScheduler scheduler;
  Engine engine(nullptr, scheduler);
  std::string before = engine.select("theme", "");
  EXPECT_FALSE(engine.dispatch("theme/setLeftWidth", "{bad"));
  EXPECT_EQ(engine.select("theme", ""), before);
  EXPECT_EQ(engine.select("theme", "{bad"), "null");
  // The starting value shows that the callback ran: an unknown operation and unreadable arguments
  // must still answer, with null, before call returns.
  std::string result = "unset";
  engine.call("noSuchOperation", "", [&](const std::string& r) { result = r; });
  EXPECT_EQ(result, "null");
  engine.call("persistStore", "{bad", [&](const std::string& r) { result = r; });
  EXPECT_EQ(result, "null");
}

TEST(EngineVerbs, SubscribersGetTheChangedKeysAsJson) {
  VirtualScheduler scheduler;
  Engine engine(nullptr, scheduler);
  std::string changed;
  int id = engine.subscribe([&](const std::string& c) { changed = c; });
  engine.dispatch("theme/setRightWidth", "250");
  EXPECT_EQ(changed, R"(["theme"])");
  engine.unsubscribe(id);
}

TEST(EngineVerbs, AStepOfAnOperationIsAnnouncedOnce) {
  VirtualScheduler scheduler;
  Engine engine(nullptr, scheduler);
  // An operation that changes three slices at its start and two more in a
  // later step, as an answered request would.
  std::function<void()> later;
  engine.addOperation("threeThenTwo", [&](Engine& e, const json::Value&, Engine::Done done) {
    e.dispatch("theme/setLeftWidth", "400");
    e.dispatch("theme/setRightWidth", "300");
    e.dispatch("session/setLoadingSession", "false");
    // done is captured by copy because it is used after the operation's function has returned,
    // when its parameter no longer exists.
    later = [&e, done] {
      e.dispatch("filters/setFilterSearch", R"("a")");
      e.dispatch("theme/setLeftWidth", "410");
      done("true");
    };
  });
  std::vector<std::string> heard;
  engine.subscribe([&](const std::string& changed) { heard.push_back(changed); });
  std::string result;
  engine.call("threeThenTwo", "", [&](const std::string& r) { result = r; });
  // Three dispatches give one announcement, and theme, though changed twice, is named once.
  EXPECT_EQ(heard, std::vector<std::string>{R"(["theme","session"])"});
  // Running the later part through step makes it one unit again, so subscribers hear once for its
  // two dispatches.
  engine.step(later);
  // filters changed before theme in this step, yet theme is named first: the keys do not follow
  // the order of the dispatches.
  EXPECT_EQ(heard, (std::vector<std::string>{R"(["theme","session"])", R"(["theme","filters"])"}));
  EXPECT_EQ(result, "true");
}

}  // namespace
}  // namespace corvexa::engine
