// The migration operations.
#include <gtest/gtest.h>

#include "../support/client_fixture.h"

namespace corvexa::engine {
namespace {

using testing::Client;
using testing::envelope;
using testing::routes;

// A null data field in a good reply means no domains: the list becomes empty and no error is
// reported.
TEST(GetUserDomains, StoresTheDomainsOrAnEmptyList) {
  struct Case {
    const char* name;
    std::string body;
    const char* domains;
  } cases[] = {
      {"some", envelope(R"([{"uuid":"d1","name":"Old notes"}])"),
       R"([{"uuid":"d1","name":"Old notes"}])"},
      {"none in the reply", envelope("null"), "[]"},
  };
  for (const auto& k : cases) {
    Client c;
    c.signIn();
    // The stale entry shows that the reply replaces the stored list. It would still be there after
    // a merge, or if a null reply were skipped.
    c.engine.dispatch("timeMachine/setDomains", R"([{"uuid":"stale"}])");
    c.transport.setResponder(routes({{"GET", "/time-machine/user/domains", 200, k.body}}));
    auto o = c.start("getUserDomains");
    // The busy flag is set during the start itself, so it is read before the pending work delivers
    // the reply.
    EXPECT_EQ(c.access.busy().toJson("timeMachine"), R"({"state":true,"type":"get-old-domains"})");
    c.scheduler.runPending();
    EXPECT_EQ(o->result, k.domains) << k.name;
    EXPECT_TRUE(o->reports.empty()) << k.name;
    EXPECT_NE(c.state("timeMachine").find(std::string(R"("domains":)") + k.domains),
              std::string::npos)
        << k.name;
    EXPECT_FALSE(findHeader(c.transport.request(0).headers, "X-Zelph-KB-Token"));
  }
}

// A refused read and a missing sign-in look the same to the caller. Only the request count
// differs: without a sign-in nothing is sent.
TEST(GetUserDomains, FailuresReport) {
  for (bool signedIn : {true, false}) {
    Client c;
    if (signedIn) c.signIn();
    c.transport.setResponder(routes(
        {{"GET", "/time-machine/user/domains", 401, R"({"msg":[],"err":true,"data":null})"}}));
    auto o = c.run("getUserDomains");
    EXPECT_EQ(o.result, "null");
    EXPECT_EQ(o.reports, std::vector<std::string>{"error: Failed to get old domains"});
    EXPECT_EQ(c.transport.size(), signedIn ? 1u : 0u);
  }
}

// Separate mode turns the number 3 into text and leaves out kbInput even when it is given. No
// responder is set, so the requests stay open until the test answers them by index.
TEST(TransferDomains, SeparateSendsOneRequestPerDomainAtOnce) {
  Client c;
  c.signIn();
  auto o = c.start("transferDomains",
                   R"({"domainUuids":["d1","d2",3],"kbInput":{"name":"ignored"},"separate":true})");
  EXPECT_EQ(c.access.busy().toJson("timeMachine"), R"({"state":true,"type":"queuing-jobs"})");
  ASSERT_EQ(c.transport.size(), 3u);  // all at once, before any answer
  const char* bodies[] = {R"({"domainUuids":["d1"]})", R"({"domainUuids":["d2"]})",
                          R"({"domainUuids":["3"]})"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(c.transport.request(i).url, "https://api.test/core/time-machine/transfer/domains");
    EXPECT_EQ(c.transport.request(i).body, bodies[i]);
  }
  // The answers arrive in the order 2, 0, 1, yet the result lists j1 before j3: it follows the
  // requests, not the arrivals.
  c.transport.respond(2, 200, envelope(R"({"jobId":"j3"})"));
  c.transport.respond(0, 200, envelope(R"({"jobId":"j1"})"));
  EXPECT_FALSE(o->finished);
  // An answer without data adds neither an entry nor an error, so the result can be shorter than
  // the list of domains.
  c.transport.respond(1, 200, envelope("null"));
  ASSERT_TRUE(o->finished);
  EXPECT_EQ(o->result, R"([{"jobId":"j1"},{"jobId":"j3"}])");
  EXPECT_TRUE(o->reports.empty());
  EXPECT_EQ(c.access.busy().toJson("timeMachine"), R"({"state":false,"type":null})");
}

// One refusal makes the whole result null, so j2 is not passed on although its request succeeded.
TEST(TransferDomains, SeparateWithAFailedRequestReportsOnce) {
  Client c;
  c.signIn();
  auto o = c.start("transferDomains", R"({"domainUuids":["d1","d2"],"separate":true})");
  c.transport.respond(0, 409, R"({"msg":["already queued"],"err":true,"data":null})");
  c.transport.respond(1, 200, envelope(R"({"jobId":"j2"})"));
  EXPECT_EQ(o->result, "null");
  EXPECT_EQ(o->reports, std::vector<std::string>{"error: Failed to queue job"});
}

// A 200 without a jobId still gives its data, {}, along with the error report, so a caller has to
// look for the jobId and cannot go by a non-null result.
TEST(TransferDomains, CombinedSendsEveryIdWithTheMindInput) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    const char* result;
    std::vector<std::string> reports;
  } cases[] = {
      {"queued", 200, envelope(R"({"jobId":"j1"})"), R"({"jobId":"j1"})", {}},
      {"no jobId", 200, envelope(R"({})"), "{}", {"error: Failed to queue job"}},
      {"refused",
       400,
       R"({"msg":[],"err":true,"data":null})",
       "null",
       {"error: Failed to queue job"}},
  };
  for (const auto& k : cases) {
    Client c;
    c.signIn();
    c.transport.setResponder(
        routes({{"POST", "/time-machine/transfer/domains", k.status, k.body}}));
    auto o = c.run(
        "transferDomains",
        R"({"domainUuids":["d1","d2"],"kbInput":{"name":"From Zelph","thumbnail":"https://api.test/static/1.png"}})");
    ASSERT_EQ(c.transport.size(), 1u) << k.name;
    EXPECT_EQ(
        c.transport.request(0).body,
        R"({"domainUuids":["d1","d2"],"kbInput":{"name":"From Zelph","thumbnail":"https://api.test/static/1.png"}})");
    EXPECT_EQ(o.result, k.result) << k.name;
    EXPECT_EQ(o.reports, k.reports) << k.name;
  }
}

// The record is passed on as the server sent it, and without a sign-in the result is null.
TEST(JobStatus, GivesTheStatusRecord) {
  Client c;
  c.signIn();
  c.transport.setResponder(
      routes({{"GET", "/time-machine/job/j1", 200, envelope(R"({"id":"j1","status":"active"})")}}));
  EXPECT_EQ(c.run("jobStatus", R"({"jobId":"j1"})").result, R"({"id":"j1","status":"active"})");
  Client signedOut;
  EXPECT_EQ(signedOut.run("jobStatus", R"("j1")").result, "null");
}

}  // namespace
}  // namespace corvexa::engine
