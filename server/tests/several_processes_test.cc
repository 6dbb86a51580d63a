// Several corvexa-server processes on one database, as behind a load
// balancer: two real programs that share only the database, the token key,
// the upload directory and the public address. Whatever one of them does,
// the other sees: nothing a user relies on lives in one process's memory.
// Runs on both backends (SQLite in WAL mode also takes several processes on
// one machine); the PostgreSQL pass is the case teams run.
#include <gtest/gtest.h>

#include "content_fixture.h"
#include "corvexa/server/db/migrations.h"
#include "test_program.h"

namespace corvexa::server::testing {
namespace {

constexpr const char kPng[] =
    "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x06\0\0\0\x1f\x15\xc4\x89";

class SeveralProcessesTest : public ContentFixture {
 protected:
  // A server program on this fixture's database, key, outbox and files.
  // The in-process server made the schema and the key; the programs are
  // the ones under test.
  uint16_t startPeer() {
    std::string name = "peer" + std::to_string(peers_.size() + 1);
    peers_.push_back(std::make_unique<Program>(std::vector<std::string>{
        "--port", "0", "--data-dir", (server_->dir().path() / name).string(), "--web-dir",
        server_->webDir().string(), "--database-url", server_->database().url(), "--jwt-key-file",
        (server_->dataDir() / "jwt.key").string(), "--outbox-dir",
        (server_->dataDir() / "outbox").string(), "--files-dir",
        (server_->dataDir() / "files").string(), "--public-url", origin()}));
    uint16_t port = listeningPort(*peers_.back());
    EXPECT_NE(port, 0) << peers_.back()->stderrText();
    return port;
  }

  // Sends the following requests to the process on `port`.
  void use(uint16_t port) { client_ = std::make_unique<HttpClient>(port); }

  std::vector<std::unique_ptr<Program>> peers_;
};

TEST_F(SeveralProcessesTest, WhatOneProcessDoesTheOtherServes) {
  uint16_t a = startPeer();
  uint16_t b = startPeer();
  ASSERT_TRUE(a && b);

  // Signed in through one, the tokens work on the other.
  use(a);
  TestMind mind = ownMind("owner@example.com");
  ASSERT_FALSE(mind.id.empty());
  use(b);
  auto user = call("GET", "/core/user", mind.owner.idToken);
  ASSERT_EQ(user.status, 200) << user.body;
  EXPECT_EQ(json::getString(dataOf(user), "id"), mind.owner.userId);
  auto refreshed =
      postJson("/core/auth/refreshToken", jsonBody({{"refreshToken", mind.owner.refreshToken}}));
  EXPECT_EQ(refreshed.status, 200) << "a refresh token one process issued: " << refreshed.body;

  // A write through one is read through the other.
  std::string node = makeNode(mind, "Written through B");
  ASSERT_FALSE(node.empty());
  use(a);
  auto compact = as(mind, "GET", "knowledge-base/" + mind.id + "/compact");
  ASSERT_EQ(compact.status, 200);
  EXPECT_NE(compact.body.find("Written through B"), std::string::npos);

  // An invitation mailed by one is joined through the other, once.
  auto invited = invite(mind.owner, mind.id, "kim@example.com", MindRole::kEditor);
  ASSERT_EQ(invited.status, 200) << invited.body;
  std::string code = invitationCode("kim@example.com");
  ASSERT_EQ(code.size(), 43u);
  use(b);
  SignedIn kim = account("kim@example.com");
  auto joined = call("GET", "/core/kb-collab/join/" + code, kim.idToken);
  ASSERT_EQ(joined.status, 200) << joined.body;
  ASSERT_FALSE(json::getBool(parseJson(joined.body), "err")) << joined.body;
  use(a);
  auto again = call("GET", "/core/kb-collab/join/" + code, kim.idToken);
  EXPECT_TRUE(json::getBool(parseJson(again.body), "err"))
      << "the code was used up on the other process: " << again.body;
  auto accessible = dataOf(call("GET", "/core/knowledge-base/accessible", kim.idToken));
  ASSERT_EQ(accessible.Size(), 1u);
  EXPECT_EQ(json::getString(accessible[0], "id"), mind.id);

  // A file uploaded to one is served by the other.
  std::string form = std::string("--xyz\r\nContent-Disposition: form-data; name=\"file\"; ") +
                     "filename=\"dot.png\"\r\nContent-Type: image/png\r\n\r\n" +
                     std::string(kPng, sizeof kPng - 1) + "\r\n--xyz--\r\n";
  auto uploaded = client_->request(
      "POST", "/core/upload", form,
      {"Authorization: Bearer " + kim.idToken, "Content-Type: multipart/form-data; boundary=xyz"});
  ASSERT_EQ(uploaded.status, 200) << uploaded.body;
  std::string url = json::getString(dataOf(uploaded), "url");
  use(b);
  auto file = client_->get(url.substr(origin().size()));
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.body, std::string(kPng, sizeof kPng - 1));
}

TEST_F(SeveralProcessesTest, TwoProcessesStartingOnAnEmptyDatabaseMigrateOnceAndBothServe) {
  // A database of its own, empty: the in-process server already migrated
  // the fixture's one.
  TestDatabase empty(server_->dir().path() / "empty.db");
  std::vector<std::unique_ptr<Program>> programs;
  for (int i = 0; i < 2; ++i) {
    programs.push_back(std::make_unique<Program>(std::vector<std::string>{
        "--port", "0", "--data-dir", (server_->dir().path() / ("e" + std::to_string(i))).string(),
        "--web-dir", server_->webDir().string(), "--database-url", empty.url(), "--jwt-key-file",
        (server_->dataDir() / "jwt.key").string()}));
  }
  for (auto& program : programs) {
    uint16_t port = listeningPort(*program);
    ASSERT_NE(port, 0) << program->stderrText();
    HttpClient client(port);
    EXPECT_EQ(client.get("/core/user").status, 401) << "serves";
  }
  auto db = empty.open();
  EXPECT_EQ(db::queryInt(*db, "SELECT COUNT(*) FROM schema_migrations").value(),
            static_cast<int64_t>(db::schemaMigrations().size()));
  EXPECT_EQ(db::queryInt(*db, "SELECT COUNT(DISTINCT version) FROM schema_migrations").value(),
            static_cast<int64_t>(db::schemaMigrations().size()));
}

}  // namespace
}  // namespace corvexa::server::testing
