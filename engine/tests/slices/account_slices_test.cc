// The `user` and `timeMachine` slices, their stored form, and the onboarding
// step selectors.
#include <gtest/gtest.h>

#include "../support/client_fixture.h"
#include "corvexa/engine/persist/persistor.h"

namespace corvexa::engine {
namespace {

using testing::Client;

TEST(UserSlice, SetAndUpdateTheUser) {
  Client c;
  struct Step {
    const char* action;
    const char* payload;
    const char* state;
  } steps[] = {
      {"user/updateUser", R"({"name":"Ada"})", R"({"user":{"name":"Ada"},"onboardingSteps":[]})"},
      {"user/updateUser", R"({"picture":null,"name":"Bo"})",
       R"({"user":{"name":"Bo","picture":null},"onboardingSteps":[]})"},
      {"user/setUser", R"({"id":"u1","x":{"y":1}})",
       R"({"user":{"id":"u1","x":{"y":1}},"onboardingSteps":[]})"},
      {"user/updateUser", R"({"x":{"z":2}})",
       R"({"user":{"id":"u1","x":{"z":2}},"onboardingSteps":[]})"},
      {"user/updateUser", R"("not a record")",
       R"({"user":{"id":"u1","x":{"z":2}},"onboardingSteps":[]})"},
      {"user/setUser", "null", R"({"onboardingSteps":[]})"},
  };
  for (const auto& s : steps) {
    c.engine.dispatch(s.action, s.payload);
    EXPECT_EQ(c.state("user"), s.state) << s.action << " " << s.payload;
  }
}

TEST(UserSlice, StepsAreReplacedMergedByIdAndSelected) {
  Client c;
  c.engine.dispatch("user/setOnboardingSteps",
                    R"([{"id":"1","key":"CREATE_NOTE","isCompleted":false,"includeInTutorial":true},
                        {"id":"2","key":"MIND_VS_AREA_POPUP","isCompleted":false,"includeInTutorial":false},
                        {"id":"3","key":"CREATE_NOTE","isCompleted":true,"includeInTutorial":true}])");
  EXPECT_TRUE(c.engine.dispatch("user/updateOnboardingSteps", R"({"id":"2","isCompleted":true})"));
  EXPECT_FALSE(c.engine.dispatch("user/updateOnboardingSteps", R"({"id":"9","isCompleted":true})"));
  EXPECT_FALSE(c.engine.dispatch("user/updateOnboardingSteps", R"({"isCompleted":true})"));
  EXPECT_EQ(
      c.engine.select("getOnboardingStepByKey", R"("MIND_VS_AREA_POPUP")"),
      R"({"id":"2","key":"MIND_VS_AREA_POPUP","isCompleted":true,"includeInTutorial":false})");
  EXPECT_EQ(c.engine.select("getOnboardingStepByKey", R"({"key":"CREATE_NOTE"})"),
            R"({"id":"1","key":"CREATE_NOTE","isCompleted":false,"includeInTutorial":true})");
  EXPECT_EQ(c.engine.select("getOnboardingStepByKey", R"("INSTALL_IO")"), "null");
  EXPECT_EQ(
      c.engine.select("getTutorialSteps", ""),
      R"([{"id":"1","key":"CREATE_NOTE","isCompleted":false,"includeInTutorial":true},{"id":"3","key":"CREATE_NOTE","isCompleted":true,"includeInTutorial":true}])");
  EXPECT_EQ(
      c.engine.select("getNonTutorialOnboardingSteps", ""),
      R"([{"id":"2","key":"MIND_VS_AREA_POPUP","isCompleted":true,"includeInTutorial":false}])");
  c.engine.dispatch("user/setOnboardingSteps", "null");
  EXPECT_EQ(c.engine.select("getTutorialSteps", ""), "[]");
  EXPECT_EQ(c.engine.select("getOnboardingStepByKey", R"("CREATE_NOTE")"), "null");
}

TEST(UserSlice, NothingOfTheUserIsStored) {
  Client c;
  c.engine.dispatch("user/setUser", R"({"id":"u1"})");
  c.engine.dispatch("user/setOnboardingSteps", R"([{"id":"1"}])");
  c.scheduler.runPending();
  EXPECT_EQ(c.storage.peek("persist:user"),
            R"({"_persist":"{\"version\":0,\"rehydrated\":true}"})");
}

TEST(TimeMachineSlice, ActionsAndTheStoredForm) {
  Client c;
  struct Step {
    const char* action;
    const char* payload;
    bool changes;
  } steps[] = {
      {"timeMachine/setDomains", R"([{"uuid":"d1","name":"A"},{"uuid":2,"name":"B"}])", true},
      {"timeMachine/selectDomains", R"(["d1",2])", true},
      {"timeMachine/toggleSelectDomain", R"("2")", true},   // removes 2, compared as text
      {"timeMachine/toggleSelectDomain", R"("d3")", true},  // adds
      {"timeMachine/setMergeDomain", "false", true},
      {"timeMachine/setMergeDomain", "\"no\"", false},
      {"timeMachine/setJobIds", R"(["j1"])", true},
      {"timeMachine/unknown", "1", false},
  };
  for (const auto& s : steps)
    EXPECT_EQ(c.engine.dispatch(s.action, s.payload), s.changes) << s.action;
  EXPECT_EQ(
      c.state("timeMachine"),
      R"({"domains":[{"uuid":"d1","name":"A"},{"uuid":2,"name":"B"}],"selectedDomainUUIDs":["d1","d3"],"mergeDomains":false,"jobIds":["j1"],"endedJobIds":[],"transferCheck":"idle"})");
  c.scheduler.runPending();
  EXPECT_EQ(
      c.storage.peek("persist:time_machine"),
      R"({"domains":"[{\"uuid\":\"d1\",\"name\":\"A\"},{\"uuid\":2,\"name\":\"B\"}]","selectedDomainUUIDs":"[\"d1\",\"d3\"]","mergeDomains":"false","jobIds":"[\"j1\"]","_persist":"{\"version\":0,\"rehydrated\":true}"})");

  // A restart during a transfer finds its choices and jobs again.
  VirtualScheduler later;
  Engine again(&c.storage, later);
  again.call("persistStore", "", nullptr);
  later.runPending();
  EXPECT_EQ(again.select("timeMachine", ""), c.state("timeMachine"));
}

// Regression: the session kept a reference into the action's payload for the
// refresh token, which was gone once the action returned.
TEST(SessionSlice, RefreshTokenOutlivesTheActionPayload) {
  Client c;
  {
    auto payload = testing::parseJson(
        R"({"id_token":"i.d.t","access_token":"a.c.c","refresh_token":"refresh-token-kept"})");
    c.engine.store().dispatch("session/authenticate", payload);
    // Reuse the freed memory.
    auto other = testing::parseJson(
        R"({"id_token":"xxxxxxxxxxxxxxxxxxxxxxxx","refresh_token":"yyyyyyyyyyyyyyyyyy"})");
  }
  EXPECT_NE(c.state("session").find(R"("refreshToken":"refresh-token-kept")"), std::string::npos)
      << c.state("session");
}

}  // namespace
}  // namespace corvexa::engine
