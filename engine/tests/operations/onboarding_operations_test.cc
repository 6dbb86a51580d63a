// The onboarding step operations (useWebOnboarding).
#include <gtest/gtest.h>

#include "../support/client_fixture.h"

namespace corvexa::engine {
namespace {

using testing::Client;
using testing::envelope;
using testing::routes;

// One open step and one completed step, so a test can tell a step that needs a request from one
// that doesn't. Results and state are compared with this as exact text, so key order and spacing
// matter here.
constexpr const char* kSteps =
    R"([{"id":"s1","key":"CREATE_NOTE","isCompleted":false,"includeInTutorial":true},{"id":"s2","key":"CORVEXA_AI_V2","isCompleted":true,"includeInTutorial":false}])";

TEST(GetOnboardingSteps, StoresAndGivesTheSteps) {
  Client c;
  c.signIn();
  c.transport.setResponder(routes({{"GET", "/onboarding/steps", 200, envelope(kSteps)}}));
  // The operation is started but not run to its end, because the busy entry has to be seen while
  // the request is still under way. The scripted answer arrives only with runPending().
  auto o = c.start("getOnboardingSteps");
  EXPECT_EQ(c.access.busy().toJson("webOnboarding"),
            R"({"state":true,"type":"get-onboarding-step"})");
  c.scheduler.runPending();
  EXPECT_EQ(o->result, kSteps);
  EXPECT_TRUE(o->reports.empty());
  EXPECT_EQ(c.state("user"), std::string(R"({"onboardingSteps":)") + kSteps + "}");
}

TEST(GetOnboardingSteps, FailuresReportAndLeaveAnEmptyList) {
  struct Case {
    const char* name;
    bool signedIn;
    int status;
    std::string body;
    const char* result;
  } cases[] = {
      {"401", true, 401, R"({"msg":[],"err":true,"data":null})", "null"},
      {"no token", false, 200, envelope(kSteps), "null"},
      {"err true", true, 200, envelope("null", true), "[]"},
  };
  // The result depends on how the call fails: a 401 or a missing token gives null, while a 200
  // answer whose envelope has err set gives an empty list. In the "no token" case the route would
  // return valid steps, so the null shows they were not used.
  for (const auto& k : cases) {
    Client c;
    if (k.signedIn) c.signIn();
    // Filled beforehand so that the empty list expected at the end proves the failure cleared it,
    // rather than that it was never set.
    c.engine.dispatch("user/setOnboardingSteps", kSteps);
    c.transport.setResponder(routes({{"GET", "/onboarding/steps", k.status, k.body}}));
    auto o = c.run("getOnboardingSteps");
    EXPECT_EQ(o.result, k.result) << k.name;
    EXPECT_EQ(o.reports, std::vector<std::string>{"error: Failed to get onboarding step"})
        << k.name;
    EXPECT_EQ(c.state("user"), R"({"onboardingSteps":[]})") << k.name;
  }
}

TEST(CompleteOnboarding, MarksAtOnceAndSendsOnlyOnce) {
  Client c;
  c.signIn();
  c.engine.dispatch("user/setOnboardingSteps", kSteps);
  // No responder is set, so the request stays open until respond() below and the calls in between
  // meet an unfinished completion.
  auto first = c.start("completeOnboarding", R"("CREATE_NOTE")");
  // The step already reads as completed although nothing has been answered: the mark is made
  // before the server confirms it.
  EXPECT_EQ(c.engine.select("getOnboardingStepByKey", R"("CREATE_NOTE")"),
            R"({"id":"s1","key":"CREATE_NOTE","isCompleted":true,"includeInTutorial":true})");
  auto second = c.run("completeOnboarding", R"({"key":"CREATE_NOTE"})");  // while the first runs
  EXPECT_EQ(second.result, "true");
  EXPECT_EQ(c.run("completeOnboarding", R"("s2")").result, "true");  // by id, already done
  // Three calls, one request: the second finds s1 already marked, and the third finds s2 completed
  // in the seeded list.
  ASSERT_EQ(c.transport.size(), 1u);
  EXPECT_EQ(c.transport.request(0).url,
            "https://api.test/core/onboarding/steps/CREATE_NOTE/complete");
  EXPECT_EQ(c.transport.request(0).body, "");
  c.transport.respond(
      0, 200,
      envelope(
          R"({"id":"s1","key":"CREATE_NOTE","isCompleted":true,"completedAt":"2023-11-14T22:13:20Z"})"));
  EXPECT_EQ(
      first->result,
      R"({"id":"s1","key":"CREATE_NOTE","isCompleted":true,"completedAt":"2023-11-14T22:13:20Z"})");
  // The answer is merged into the stored step, not put in its place: includeInTutorial is absent
  // from the answer but survives, and completedAt is added at the end.
  EXPECT_EQ(
      c.engine.select("getOnboardingStepByKey", R"("CREATE_NOTE")"),
      R"({"id":"s1","key":"CREATE_NOTE","isCompleted":true,"includeInTutorial":true,"completedAt":"2023-11-14T22:13:20Z"})");
}

TEST(CompleteOnboarding, AStepMissingFromTheListIsSentAndItsAnswerKept) {
  Client c;
  c.signIn();
  // With an empty list every key counts as not completed.
  EXPECT_EQ(c.engine.select("getOnboardingStepByKey", R"("INSTALL_IO")"), "null");
  c.transport.setResponder(
      routes({{"POST", "/onboarding/steps/INSTALL_IO/complete", 200,
               envelope(R"({"id":"s9","key":"INSTALL_IO","isCompleted":true})")}}));
  auto o = c.run("completeOnboarding", R"("INSTALL_IO")");
  EXPECT_EQ(o.result, R"({"id":"s9","key":"INSTALL_IO","isCompleted":true})");
  EXPECT_EQ(c.state("user"),
            R"({"onboardingSteps":[{"id":"s9","key":"INSTALL_IO","isCompleted":true}]})");
  // The stored answer now counts as the completed step, so this call returns true and the request
  // count stays at one.
  EXPECT_EQ(c.run("completeOnboarding", R"("INSTALL_IO")").result, "true");
  EXPECT_EQ(c.transport.size(), 1u);
}

TEST(CompleteOnboarding, ARefusalReportsAndTheStepStaysMarked) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    const char* result;
  } cases[] = {
      {"400", 400, R"({"msg":["Unknown step"],"err":true,"data":null})", "null"},
      {"err true", 200, envelope("null", true), "null"},
  };
  for (const auto& k : cases) {
    Client c;
    c.signIn();
    c.engine.dispatch("user/setOnboardingSteps", kSteps);
    c.transport.setResponder(routes({{"POST", "/complete", k.status, k.body}}));
    auto o = c.run("completeOnboarding", R"("CREATE_NOTE")");
    EXPECT_EQ(o.result, k.result) << k.name;
    EXPECT_EQ(o.reports, std::vector<std::string>{"error: Failed to complete onboarding step"})
        << k.name;
    // The early mark is not rolled back when the server refuses, so the stored step and the null
    // result differ on purpose.
    EXPECT_NE(
        c.engine.select("getOnboardingStepByKey", R"("CREATE_NOTE")").find(R"("isCompleted":true)"),
        std::string::npos)
        << k.name;
  }
}

}  // namespace
}  // namespace corvexa::engine
