// The migration pages' rules and the onboarding checklist, in virtual time.
#include "corvexa/engine/operations/time_machine_flow.h"

#include <gtest/gtest.h>

#include "../support/client_fixture.h"

namespace corvexa::engine {
namespace {

using testing::Client;
using testing::envelope;
using testing::routes;

// With no job ended the bar shows a floor, 30 for a merged transfer and 10 for a separate one.
// After that it shows the ended share, rounded: 1 of 3 gives 33 and 2 of 3 gives 67. No jobs at
// all counts as complete.
TEST(TransferProgress, FollowsTheEndedJobs) {
  struct Case {
    size_t jobs, ended;
    bool merge;
    int progress;
  } cases[] = {{0, 0, true, 100}, {2, 0, true, 30}, {2, 0, false, 10}, {2, 1, true, 50},
               {3, 1, false, 33}, {3, 2, true, 67}, {3, 3, true, 100}};
  for (const auto& k : cases) {
    EXPECT_EQ(operations::transferProgress(k.jobs, k.ended, k.merge), k.progress)
        << k.jobs << "/" << k.ended;
  }
}

// Answers job statuses from a script: job id → the statuses of its
// successive rounds (the last one repeats); a status of "" fails the request.
ScriptedTransport::Responder jobScript(std::map<std::string, std::vector<std::string>> script,
                                       std::shared_ptr<std::map<std::string, size_t>> asked) {
  // The counts sit behind a shared pointer, so copies of this responder keep one tally per job. An
  // id missing from the script makes at() throw.
  return [script, asked](const HttpRequest& r) -> std::optional<TransportResult> {
    std::string prefix = "/time-machine/job/";
    size_t at = r.url.find(prefix);
    if (at == std::string::npos) return ScriptedTransport::response(404, envelope("null", true));
    std::string id = r.url.substr(at + prefix.size());
    const auto& statuses = script.at(id);
    // The old count is the zero-based round. With "active", "failed" a third request reads index
    // min(2, 1) = 1 again. A list needs at least one status, because size() - 1 wraps round on an
    // empty one.
    size_t n = (*asked)[id]++;
    const std::string& status = statuses[std::min(n, statuses.size() - 1)];
    if (status.empty()) return ScriptedTransport::noResponse();
    return ScriptedTransport::response(
        200, envelope(R"({"id":")" + id + R"(","status":")" + status + R"("})"));
  };
}

// j1 ends in the round at 0 ms and j2 in the one at 5000 ms, so the watch finishes at 6000 ms. The
// checks just before and after each due time pin the delays to the millisecond.
TEST(WatchTransfer, PollsPendingJobsEveryFiveSecondsAndFinishesASecondAfterTheLast) {
  Client c;
  c.signIn();
  c.engine.dispatch("timeMachine/setJobIds", R"(["j1","j2"])");
  auto asked = std::make_shared<std::map<std::string, size_t>>();
  c.transport.setResponder(jobScript({{"j1", {"completed"}}, {"j2", {"active", "failed"}}}, asked));
  // Nothing has been asked yet and the merge setting has its starting value, so two jobs show the
  // merged floor.
  EXPECT_EQ(c.engine.select("getTransferProgress", ""), "30");

  auto o = c.start("watchTransfer");
  c.scheduler.runPending();
  EXPECT_EQ(c.transport.size(), 2u);  // both at once
  EXPECT_EQ(c.engine.select("getTransferProgress", ""), "50");
  EXPECT_EQ(c.engine.select("getTransferCheck", ""), R"("polling")");
  c.scheduler.advance(4999);
  EXPECT_EQ(c.transport.size(), 2u);
  c.scheduler.advance(1);
  ASSERT_EQ(c.transport.size(), 3u);  // only the job still pending
  EXPECT_NE(c.transport.request(2).url.find("/time-machine/job/j2"), std::string::npos);
  // A failed job ends the waiting like a completed one.
  EXPECT_NE(c.state("timeMachine").find(R"("jobIds":[])"), std::string::npos);
  // The id list was just emptied, and an empty list counts as 100, so the full bar shows during
  // the closing second.
  EXPECT_EQ(c.engine.select("getTransferProgress", ""), "100");
  EXPECT_FALSE(o->finished);
  c.scheduler.advance(999);
  EXPECT_FALSE(o->finished);
  c.scheduler.advance(1);
  EXPECT_EQ(o->result, R"({"route":"finished"})");
  EXPECT_EQ(c.engine.select("getTransferCheck", ""), R"("done")");
  // A minute holds twelve polling intervals, so a timer left running would show up as extra
  // requests.
  c.scheduler.advance(60000);
  EXPECT_EQ(c.transport.size(), 3u);
}

// With no ids to ask about, the watch goes straight to its closing one-second wait and gives the
// same route as a real transfer.
TEST(WatchTransfer, WithoutJobsTheBarIsFullAndTheEndComesAfterOneSecond) {
  Client c;
  c.signIn();
  EXPECT_EQ(c.engine.select("getTransferProgress", ""), "100");
  auto o = c.start("watchTransfer");
  c.scheduler.advance(999);
  EXPECT_FALSE(o->finished);
  c.scheduler.advance(1);
  EXPECT_EQ(o->result, R"({"route":"finished"})");
  EXPECT_EQ(c.transport.size(), 0u);
}

// If this status counted as pending, the watch would ask for the lost job every five seconds and
// never reach its route.
TEST(WatchTransfer, UnknownJobsHaveEndedToo) {
  Client c;
  c.signIn();
  c.engine.dispatch("timeMachine/setJobIds", R"(["gone"])");
  auto asked = std::make_shared<std::map<std::string, size_t>>();
  c.transport.setResponder(jobScript({{"gone", {"Job not found"}}}, asked));
  auto o = c.start("watchTransfer");
  c.scheduler.advance(1000);
  EXPECT_EQ(o->result, R"({"route":"finished"})");
}

TEST(WatchTransfer, AFailedCheckStopsUntilTriedAgain) {
  Client c;
  c.signIn();
  // A separate transfer has the floor of 10, which the later progress check relies on.
  c.engine.dispatch("timeMachine/setMergeDomain", "false");
  c.engine.dispatch("timeMachine/setJobIds", R"(["j1"])");
  auto asked = std::make_shared<std::map<std::string, size_t>>();
  c.transport.setResponder(jobScript({{"j1", {"active", "", "completed"}}}, asked));
  auto o = c.start("watchTransfer");
  // Round one is asked at 0 ms and round two at 5000 ms. The second gets no response, which ends
  // the watch instead of leading to a third round.
  c.scheduler.advance(5000);
  EXPECT_EQ(o->result, R"({"route":null,"checkFailed":true})");
  EXPECT_EQ(c.engine.select("getTransferCheck", ""), R"("failed")");
  // The jobs are kept, and nothing more is asked on its own.
  EXPECT_NE(c.state("timeMachine").find(R"("jobIds":["j1"])"), std::string::npos);
  EXPECT_EQ(c.engine.select("getTransferProgress", ""), "10");
  c.scheduler.advance(60000);
  EXPECT_EQ(c.transport.size(), 2u);

  // The new watch asks at once and reads the script's third entry, since the tally carries on. The
  // job is then completed and only the closing second remains.
  auto again = c.start("watchTransfer");
  c.scheduler.advance(1000);
  EXPECT_EQ(again->result, R"({"route":"finished"})");
  EXPECT_EQ(c.transport.size(), 3u);
}

// Each watch asks for j1 once at 0 ms, which makes two requests. Starting the second stops the
// first one's polling, so one more follows at 5000 ms.
TEST(WatchTransfer, ANewWatchReplacesOneStillWaiting) {
  Client c;
  c.signIn();
  c.engine.dispatch("timeMachine/setJobIds", R"(["j1"])");
  auto asked = std::make_shared<std::map<std::string, size_t>>();
  c.transport.setResponder(jobScript({{"j1", {"active"}}}, asked));
  auto first = c.start("watchTransfer");
  c.scheduler.runPending();
  auto second = c.start("watchTransfer");
  c.scheduler.runPending();
  EXPECT_EQ(c.transport.size(), 2u);
  c.scheduler.advance(5000);
  // One round every five seconds, not two.
  EXPECT_EQ(c.transport.size(), 3u);
  // The replaced watch is left without an outcome; it does not finish when the new one takes over.
  EXPECT_FALSE(first->finished);
}

// One uuid is text and the other a number, so tests built on this list also show that ids come out
// as text: 2 becomes "2".
void setDomains(Client& c) {
  c.engine.dispatch("timeMachine/setDomains",
                    R"([{"uuid":"d1","name":"Travel"},{"uuid":2,"name":"Recipes"}])");
}

// The merged option only gives a route. The transfer itself is queued by saveMindAndTransfer, so
// no request goes out here.
TEST(ChooseConvertOption, WithoutDomainsSaysSoAndCombinedGoesOnToTheSelection) {
  Client c;
  c.signIn();
  EXPECT_EQ(c.run("chooseConvertOption", R"({"merge":true})").result,
            R"({"error":"You don't have any domain on Zelph"})");
  setDomains(c);
  // A job left from an earlier transfer must not survive the new choice, or the bar and the watch
  // would follow it again.
  c.engine.dispatch("timeMachine/setJobIds", R"(["old"])");
  EXPECT_EQ(c.run("chooseConvertOption", R"({"merge":true})").result,
            R"({"route":"select-domains"})");
  EXPECT_NE(c.state("timeMachine").find(R"("jobIds":[])"), std::string::npos);
  EXPECT_EQ(c.transport.size(), 0u);
}

TEST(ChooseConvertOption, SeparateQueuesEveryDomainAndFollowsTheJobs) {
  Client c;
  c.signIn();
  setDomains(c);
  // The counter lives in the mutable lambda and numbers the replies in request order, j1 and then
  // j2.
  c.transport.setResponder([n = 0](const HttpRequest&) mutable -> std::optional<TransportResult> {
    return ScriptedTransport::response(200,
                                       envelope(R"({"jobId":"j)" + std::to_string(++n) + "\"}"));
  });
  auto o = c.run("chooseConvertOption", R"({"merge":false})");
  EXPECT_EQ(o.result, R"({"route":"transferring-domains"})");
  ASSERT_EQ(c.transport.size(), 2u);
  EXPECT_EQ(c.transport.request(0).body, R"({"domainUuids":["d1"]})");
  EXPECT_EQ(c.transport.request(1).body, R"({"domainUuids":["2"]})");
  std::string state = c.state("timeMachine");
  // The mode is stored along with the job ids because the bar's floor depends on it.
  EXPECT_NE(state.find(R"("mergeDomains":false)"), std::string::npos);
  EXPECT_NE(state.find(R"("jobIds":["j1","j2"])"), std::string::npos);

  // A refused transfer gives no route, and the stored mode still reads merged, so a failed attempt
  // does not switch it.
  Client failing;
  failing.signIn();
  setDomains(failing);
  failing.transport.setResponder(
      routes({{"POST", "/time-machine/transfer/domains", 409, envelope("null", true)}}));
  EXPECT_EQ(failing.run("chooseConvertOption", R"({"merge":false})").result, R"({"route":null})");
  EXPECT_NE(failing.state("timeMachine").find(R"("mergeDomains":true)"), std::string::npos);
}

TEST(DomainSelection, SelectAllThenAgainClearsAndDisablesContinue) {
  Client c;
  setDomains(c);
  c.engine.dispatch("timeMachine/toggleSelectDomain", R"("d1")");
  EXPECT_EQ(c.engine.select("getDomainSelection", ""),
            R"({"allSelected":false,"selectedCount":1,"canContinue":true})");
  // With one of two selected, the toggle fills the selection up; only a full selection is cleared,
  // as the next call shows.
  EXPECT_EQ(c.run("toggleSelectAllDomains").result, R"(["d1","2"])");
  EXPECT_EQ(c.engine.select("getDomainSelection", ""),
            R"({"allSelected":true,"selectedCount":2,"canContinue":true})");
  EXPECT_EQ(c.run("toggleSelectAllDomains").result, "[]");
  EXPECT_EQ(c.engine.select("getDomainSelection", ""),
            R"({"allSelected":false,"selectedCount":0,"canContinue":false})");
}

TEST(SaveMindAndTransfer, ShortNamesSendNothingAndAReplyWithoutJobStays) {
  Client c;
  c.signIn();
  setDomains(c);
  c.engine.dispatch("timeMachine/selectDomains", R"(["d1","2"])");
  EXPECT_EQ(c.engine.select("getMindNameError", R"("ab")"), R"("Minimum 3 characters")");
  EXPECT_EQ(c.engine.select("getMindNameError", R"("abc")"), "null");
  // The name has four characters as typed but two once trimmed, so a check on the raw length would
  // let it through.
  EXPECT_EQ(c.run("saveMindAndTransfer", R"({"name":" ab "})").result,
            R"({"error":"Minimum 3 characters"})");
  EXPECT_EQ(c.transport.size(), 0u);

  c.transport.setResponder(
      routes({{"POST", "/time-machine/transfer/domains", 200, envelope(R"({"jobId":"j9"})")}}));
  auto o = c.run("saveMindAndTransfer", R"({"name":"Old notes","thumbnail":"https://x/p.png"})");
  EXPECT_EQ(o.result, R"({"route":"transferring-domains"})");
  EXPECT_EQ(
      c.transport.request(0).body,
      R"({"domainUuids":["d1","2"],"kbInput":{"name":"Old notes","thumbnail":"https://x/p.png"}})");
  EXPECT_NE(c.state("timeMachine").find(R"("jobIds":["j9"])"), std::string::npos);

  // A 200 without a jobId counts as a failure. The j9 of the first save is dropped too, so the
  // watch cannot follow a job of the previous transfer.
  c.transport.setResponder(
      routes({{"POST", "/time-machine/transfer/domains", 200, envelope(R"({})")}}));
  o = c.run("saveMindAndTransfer", R"({"name":"Old notes"})");
  EXPECT_EQ(o.result, R"({"route":null})");
  EXPECT_EQ(o.reports, std::vector<std::string>{"error: Failed to queue job"});
  EXPECT_NE(c.state("timeMachine").find(R"("jobIds":[])"), std::string::npos);
}

// The steps are read first, and only an initial_kb_creation step in that list leads to the second
// request. The reload comes either way.
TEST(FinishMigration, CompletesTheFirstMindStepWhenPresent) {
  for (bool present : {true, false}) {
    Client c;
    c.signIn();
    std::string list = present ? R"([{"id":"s1","key":"initial_kb_creation","isCompleted":false}])"
                               : R"([{"id":"s2","key":"CREATE_NOTE","isCompleted":false}])";
    c.transport.setResponder(
        routes({{"GET", "/onboarding/steps", 200, envelope(list)},
                {"POST", "/onboarding/steps/initial_kb_creation/complete", 200,
                 envelope(R"({"id":"s1","key":"initial_kb_creation","isCompleted":true})")}}));
    auto o = c.run("finishMigration");
    EXPECT_EQ(o.result, R"({"reload":"/"})");
    EXPECT_EQ(c.transport.size(), present ? 2u : 1u);
  }
}

TEST(Checklist, ProgressRingMenuAndActions) {
  Client c;
  EXPECT_EQ(c.engine.select("getChecklist", ""),
            R"({"visible":false,"progress":0,"count":0,"steps":[]})");
  // Steps 1 and 2 belong to the tutorial and step 3 does not, so the count is 2 and one finished
  // step gives 50. Step 1 has no icon and receives the default one.
  c.engine.dispatch(
      "user/setOnboardingSteps",
      R"([{"id":"1","key":"CREATE_NOTE","title":"Write your first note","icon":null,)"
      R"("isCompleted":true,"includeInTutorial":true},)"
      R"({"id":"2","key":"SAVE_VIA_IO","title":"Save","icon":"/i.png",)"
      R"("isCompleted":false,"includeInTutorial":true},)"
      R"({"id":"3","key":"SEE_CONNECTIONS","isCompleted":false,"includeInTutorial":false}])");
  EXPECT_EQ(c.engine.select("getChecklist", ""),
            R"({"visible":true,"progress":50,"count":2,"steps":[)"
            R"({"id":"1","key":"CREATE_NOTE","title":"Write your first note",)"
            R"("icon":"/ic-onboarding-quillarion.png","isCompleted":true,"hasAction":false},)"
            R"({"id":"2","key":"SAVE_VIA_IO","title":"Save","icon":"/i.png","isCompleted":false,)"
            R"("hasAction":false}]})");
  // Openness is read from all stored steps, not just the tutorial ones, and a key that is not
  // stored counts as open.
  EXPECT_EQ(c.engine.select("isOnboardingStepOpen", R"("SEE_CONNECTIONS")"), "true");
  EXPECT_EQ(c.engine.select("isOnboardingStepOpen", R"("CREATE_NOTE")"), "false");
  EXPECT_EQ(c.engine.select("isOnboardingStepOpen", R"("NOT_STORED")"), "true");
  // The change is matched by id and merged. Both tutorial steps are now finished, so the checklist
  // hides even though step 3 is still open.
  c.engine.dispatch("user/updateOnboardingSteps", R"({"id":"2","isCompleted":true})");
  EXPECT_NE(c.engine.select("getChecklist", "").find(R"("visible":false,"progress":100)"),
            std::string::npos);

  struct Case {
    const char* key;
    const char* result;
  } cases[] = {
      {"ASSIGN_AREA", R"({"navigate":"/m1/library"})"},
      {"CREATE_NOTE", R"({"query":{"new":"item"}})"},
      {"CREATE_RESOURCE", R"({"query":{"new":"item"}})"},
      {"CREATE_NEW_AREA", R"({"navigate":"/m1/explorer","followUp":true})"},
      {"ACCEPT_AI_SUGGESTION", R"({"navigate":"/m1/library"})"},
      {"ASK_AI_QUESTION", R"({"navigate":"/m1/quillarion"})"},
      {"INSTALL_IO", R"({"openLink":"https://store.test/ext"})"},
      {"SAVE_VIA_IO", "null"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(c.run("runChecklistAction", std::string(R"({"slug":"m1","key":")") + k.key +
                                              R"(","extensionUrl":"https://store.test/ext"})")
                  .result,
              k.result)
        << k.key;
  }
  // The link comes from the caller, so without extensionUrl there is nothing to open.
  EXPECT_EQ(c.run("runChecklistAction", R"({"slug":"m1","key":"INSTALL_IO"})").result, "null");
  // The followUp flag given for CREATE_NEW_AREA points to this second operation, which waits 500
  // ms before it gives the query.
  auto later = c.start("checklistFollowUp", R"({"key":"CREATE_NEW_AREA"})");
  c.scheduler.advance(499);
  EXPECT_FALSE(later->finished);
  c.scheduler.advance(1);
  EXPECT_EQ(later->result, R"({"query":{"new":"area"}})");
}

// The address is the description of a stored onboarding step. A script address or an empty text
// must not reach the page as a link, so both become "/".
TEST(IntroVideo, OnlyWebAddressesAreOpened) {
  struct Case {
    const char* description;
    const char* url;
  } cases[] = {{"https://videos.test/intro.webm", R"("https://videos.test/intro.webm")"},
               {"javascript:alert(1)", R"("/")"},
               {"", R"("/")"}};
  for (const auto& k : cases) {
    Client c;
    c.engine.dispatch("user/setOnboardingSteps",
                      std::string(R"([{"id":"1","key":"GET_TO_KNOW_CORVEXA","description":")") +
                          k.description + R"("}])");
    EXPECT_EQ(c.engine.select("getIntroVideo", ""), k.url) << k.description;
  }
}

}  // namespace
}  // namespace corvexa::engine
