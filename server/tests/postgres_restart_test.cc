// The server through a restart of its PostgreSQL database. Runs in a cluster
// of its own (ctest starts it through scripts/with-postgres.sh), since it
// stops and starts the database under the server.
//
// While the database is down every request is answered 503 with the
// envelope, so the client can say so and try again; once it is back the next
// request succeeds on a fresh connection, and every write that was
// acknowledged before is still there.
#include <gtest/gtest.h>

#include <cstdlib>

#include "content_fixture.h"

namespace corvexa::server::testing {
namespace {

class PostgresRestartTest : public ContentFixture {
 protected:
  void SetUp() override {
    if (!onPostgres() || !std::getenv("CORVEXA_TEST_POSTGRES_CTL")) {
      GTEST_SKIP() << "needs a cluster of its own (scripts/with-postgres.sh)";
    }
  }
  static void database(const char* verb) {
    std::string command = std::string(std::getenv("CORVEXA_TEST_POSTGRES_CTL")) + " " + verb;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
};

TEST_F(PostgresRestartTest, RequestsFailWith503WhileItIsDownAndSucceedAfter) {
  TestMind mind = ownMind("owner@example.com");
  std::vector<std::string> acknowledged;
  for (int i = 0; i < 5; ++i) acknowledged.push_back(makeNode(mind, "Before " + std::to_string(i)));

  database("stop");
  for (const char* name : {"While down 1", "While down 2"}) {
    auto r = as(mind, "POST", "node", R"({"name":")" + std::string(name) + "\"}");
    EXPECT_EQ(r.status, 503) << r.body;
    EXPECT_EQ(r.body,
              R"({"msg":["The database is not reachable; try again"],"err":true,"data":null})");
  }
  EXPECT_EQ(call("GET", "/core/user", mind.owner.idToken).status, 503);
  database("start");

  auto first = as(mind, "POST", "node", R"({"name":"After"})");
  EXPECT_EQ(first.status, 200) << "the first request after the restart: " << first.body;
  auto compact = as(mind, "GET", "knowledge-base/" + mind.id + "/compact");
  ASSERT_EQ(compact.status, 200) << compact.body;
  for (const auto& id : acknowledged) EXPECT_NE(compact.body.find(id), std::string::npos) << id;
  EXPECT_NE(compact.body.find("After"), std::string::npos);
  EXPECT_EQ(compact.body.find("While down"), std::string::npos) << "refused writes left nothing";
}

}  // namespace
}  // namespace corvexa::server::testing
