#include "corvexa/engine/store/engine.h"

#include <gtest/gtest.h>

namespace corvexa::engine {
namespace {

TEST(EngineVerbs, BadInputChangesNothing) {
  VirtualScheduler scheduler;
  Engine engine(nullptr, scheduler);
  std::string before = engine.select("theme", "");
  EXPECT_FALSE(engine.dispatch("theme/setLeftWidth", "{bad"));
  EXPECT_EQ(engine.select("theme", ""), before);
  EXPECT_EQ(engine.select("theme", "{bad"), "null");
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

}  // namespace
}  // namespace corvexa::engine
