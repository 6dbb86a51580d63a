// The operator's commands run as the real program: `migrate` brings a
// database to this server's schema; `copy-database` moves a seeded
// single-user installation into another database (PostgreSQL in the
// PostgreSQL pass), after which a server on the copy answers the compact read
// of the mind byte for byte as the original did.
#include <gtest/gtest.h>

#include "account_fixture.h"
#include "corvexa/server/db/database_copy.h"
#include "corvexa/server/db/migrations.h"
#include "test_program.h"

namespace corvexa::server::testing {
namespace {

// Runs the server program as a child process and judges it by exit code, output and HTTP answers.
// Commands that finish go through runProgram(), while a server is held as a Program for as long as
// its block lasts. compactRead() turns a running server into one string, and the copy test
// compares that string from before and after the copy. Both servers there share this public URL
// and one signing key file, which leaves the data directory and the database as the differences in
// their arguments.
constexpr const char* kPublicUrl = "http://corvexa.test";

struct ProgramRun {
  int code;
  std::string out;
  std::string err;
};

// Blocks until the program ends, so it suits commands and not a server. Output is read before
// wait(), because a child that fills a pipe nobody empties would never exit.
ProgramRun runProgram(const std::vector<std::string>& args) {
  Program program(args);
  ProgramRun run;
  run.out = program.stdoutRest();
  run.err = program.stderrText();
  run.code = program.wait();
  return run;
}

// Signs in through the program on `port` and reads the compact form of its
// one mind.
std::string compactRead(uint16_t port, const std::string& email, const std::string& password) {
  // Each request needs something from the one before: the login gives the id token, the list gives
  // the mind's id, and the token call gives the key for the compact read.
  HttpClient client(port);
  auto login = client.request(
      "POST", "/core/auth/login",
      jsonBody({{"username", email}, {"password", password}, {"application", "vantrel"}}),
      {"Content-Type: application/json", "Authorization: Bearer false"});
  EXPECT_EQ(login.status, 200) << login.body;
  auto doc = parseJson(login.body);
  std::string idToken = json::getString(*json::member(doc, "data"), "id_token");
  auto minds = parseJson(client
                             .request("GET", "/core/knowledge-base/accessible", "",
                                      {"Authorization: Bearer " + idToken})
                             .body);
  const json::Value* list = json::member(minds, "data");
  EXPECT_TRUE(list && list->IsArray() && list->Size() == 1);
  // The EXPECT above records a failure but carries on, so this return keeps (*list)[0] from being
  // reached without an element. The empty result then fails the caller's comparison or size check.
  if (!list || !list->IsArray() || list->Size() != 1) return "";
  std::string mind = json::getString((*list)[0], "id");
  auto token = parseJson(client
                             .request("GET", "/core/knowledge-base/" + mind + "/token", "",
                                      {"Authorization: Bearer " + idToken})
                             .body);
  std::string kbToken = json::getString(*json::member(token, "data"), "kb_token");
  // Takes two tokens: the user's in Authorization and the mind's own in a separate header.
  auto compact =
      client.request("GET", "/core/knowledge-base/" + mind + "/compact", "",
                     {"Authorization: Bearer " + idToken, "X-Zelph-KB-Token: " + kbToken});
  // Only the first 200 characters are shown on failure, since a whole compact answer runs to more
  // than 10000 bytes.
  EXPECT_EQ(compact.status, 200) << compact.body.substr(0, 200);
  return compact.body;
}

TEST(OperatorCommands, MigrateBringsADatabaseToThisSchemaAndRefusesBadUrls) {
  TempDir dir;
  TestDatabase database(dir.path() / "m.db");
  // The second round meets a database already at the newest version and must still exit with 0 and
  // report that version.
  for (int i = 0; i < 2; ++i) {
    ProgramRun run = runProgram(
        {"migrate", "--data-dir", (dir.path() / "var").string(), "--database-url", database.url()});
    EXPECT_EQ(run.code, 0) << run.err;
    // Takes the number from the last entry of the migration list, so a new migration needs no
    // change here.
    EXPECT_NE(run.out.find("is at schema version " +
                           std::to_string(db::schemaMigrations().back().version)),
              std::string::npos)
        << run.out;
  }
  // A password is refused in both places a PostgreSQL URL can hold one, the user part and the
  // query. Each refusal exits with 2 and explains itself on stderr.
  struct Case {
    std::string url;
    const char* says;
  } cases[] = {
      {"mysql://db/corvexa", "not sqlite:PATH or postgresql"},
      {"postgresql://corvexa:hunter2@db/corvexa", "not in the URL"},
      {"postgresql://db/corvexa?password=hunter2", "not in the URL"},
      {"sqlite:", "needs a file path"},
  };
  for (const auto& c : cases) {
    ProgramRun run = runProgram({"migrate", "--database-url", c.url});
    EXPECT_EQ(run.code, 2) << c.url;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("hunter2"), std::string::npos) << "the password is never echoed";
  }
}

TEST(OperatorCommands, CopyDatabaseMovesASeededMindAndTheCompactReadIsTheSame) {
  TempDir dir;
  dir.write("web/index.html", kIndexHtml);
  std::string source = (dir.path() / "single").string();
  // One mind exactly, because compactRead() gives up on any other number.
  ProgramRun seeded =
      runProgram({"seed", "--email", "solo@example.com", "--password", "solo password", "--minds",
                  "1", "--items", "300", "--areas", "12", "--memberships", "400", "--relations",
                  "150", "--data-dir", source});
  ASSERT_EQ(seeded.code, 0) << seeded.err;

  // Port 0 lets the system pick a free port, which listeningPort() then finds. The key file is
  // always the one in the source directory, even for the server on the copy.
  auto serve = [&](const std::string& dataDir, const std::string& databaseUrl) {
    std::vector<std::string> args = {"--port",         "0",
                                     "--data-dir",     dataDir,
                                     "--web-dir",      (dir.path() / "web").string(),
                                     "--public-url",   kPublicUrl,
                                     "--jwt-key-file", source + "/jwt.key"};
    if (!databaseUrl.empty()) {
      // With an empty URL the flag is left out and the server uses the database in its data
      // directory, the corvexa.db that the copy later reads from.
      args.push_back("--database-url");
      args.push_back(databaseUrl);
    }
    return std::make_unique<Program>(args);
  };
  std::string before;
  {
    // The block ends this server's lifetime before the copy starts, so the two do not share the
    // source file.
    auto original = serve(source, "");
    uint16_t port = listeningPort(*original);
    ASSERT_NE(port, 0) << original->stderrText();
    before = compactRead(port, "solo@example.com", "solo password");
  }
  // Two empty or tiny answers would also be equal, so the later comparison means something only if
  // this one is large.
  ASSERT_GT(before.size(), 10000u);

  TestDatabase team(dir.path() / "team.db");
  std::string from = "sqlite:" + source + "/corvexa.db";
  ProgramRun copied = runProgram({"copy-database", "--from", from, "--to", team.url()});
  ASSERT_EQ(copied.code, 0) << copied.out << copied.err;
  EXPECT_EQ(copied.out.find("MISMATCH"), std::string::npos) << copied.out;
  for (const char* table : {"users", "minds", "nodes", "areas", "area_memberships", "relations"}) {
    EXPECT_NE(copied.out.find(table), std::string::npos) << table << " in " << copied.out;
  }

  {
    // A different data directory, so the content has to come from the copied database. The same
    // password must work because the users were copied too.
    auto copy = serve((dir.path() / "team-data").string(), team.url());
    uint16_t port = listeningPort(*copy);
    ASSERT_NE(port, 0) << copy->stderrText();
    std::string after = compactRead(port, "solo@example.com", "solo password");
    EXPECT_EQ(after.size(), before.size());
    // Compared inside EXPECT_TRUE so that a failure does not print both large bodies; the size
    // check above gives the useful numbers.
    EXPECT_TRUE(after == before) << "the compact read differs after the copy";
  }

  // The copy is checked by its own tables too, and a second copy into the
  // now full database is refused without touching it.
  auto db = team.open();
  auto users = db::tableChecksum(*db, "users");
  ASSERT_TRUE(users.isOk());
  EXPECT_EQ(users.value().rows, 1);
  ProgramRun again = runProgram({"copy-database", "--from", from, "--to", team.url()});
  EXPECT_EQ(again.code, 2);
  EXPECT_NE(again.err.find("already holds rows"), std::string::npos) << again.err;
  // Still the one seeded user: the refused copy has added no row. The last line checks that
  // leaving out --to is refused with 2 as well.
  EXPECT_EQ(db::tableChecksum(*db, "users").value().rows, 1);
  EXPECT_EQ(runProgram({"copy-database", "--from", from}).code, 2);
}

}  // namespace
}  // namespace corvexa::server::testing
