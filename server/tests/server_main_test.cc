// The corvexa-server program itself: its settings, the line it prints when it
// listens, its exit codes, and a clean stop on SIGINT and SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "test_http_client.h"
#include "test_program.h"
#include "test_server.h"

namespace corvexa::server::testing {
namespace {

using namespace std::chrono_literals;

TEST(ServerProgram, PrintsItsAddressServesAndStopsCleanlyOnSignals) {
  for (int sig : {SIGTERM, SIGINT}) {
    TempDir dir;
    dir.write("web/index.html", kIndexHtml);
    // Port 0 lets the system pick a free port, so the printed line is the only way to learn it.
    Program program({"--port", "0", "--data-dir", (dir.path() / "var").string(), "--web-dir",
                     (dir.path() / "web").string()});
    std::string line = program.firstLine();
    const std::string prefix = "Corvexa server listening on http://127.0.0.1:";
    // rfind with position 0 tests for a prefix. It is an ASSERT because the rest of the line is
    // parsed as the port number.
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    int port = std::stoi(line.substr(prefix.size()));
    ASSERT_GT(port, 0);

    HttpClient client(static_cast<uint16_t>(port));
    // No such file exists in the web directory, so the index page is served in its place. Unknown
    // paths under /core give 404 instead.
    auto r = client.get("/m-1/library");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, kIndexHtml);
    EXPECT_EQ(client.get("/core/nope").status, 404);
    EXPECT_EQ(client.get("/core/user").status, 401);

    program.signal(sig);
    // Waiting for the exit first means that the output read afterwards is complete.
    EXPECT_EQ(program.wait(), 0) << "signal " << sig;
    EXPECT_EQ(program.stdoutRest(), "") << "exactly one line on stdout";
    std::string log = program.stderrText();
    EXPECT_NE(log.find(" GET /m-1/library 200 "), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "var" / "corvexa.db"));
  }
}

TEST(ServerProgram, ExitCodesForHelpBadSettingsAndStartFailures) {
  TempDir dir;
  // A plain file used as the parent directory, so the data directory below it cannot be created.
  auto notADir = dir.write("file", "x");
  // Keeps its port occupied while the cases run, so the last one fails to listen.
  TestServer busy;
  struct Case {
    std::vector<std::string> args;
    // 0 is for help, 2 for settings that were refused, and 1 for valid settings with which the
    // server could not start.
    int code;
    const char* says;  // on stdout for 0, on stderr otherwise
  } cases[] = {
      {{"--help"}, 0, "CORVEXA_DATA_DIR"},
      {{"--port", "99999"}, 2, "--port"},
      {{"--nope"}, 2, "--nope"},
      {{"--host", "example.org"}, 2, "--host"},
      {{"--port", "0", "--data-dir", (notADir / "sub").string()}, 1, "cannot create"},
      {{"--port", std::to_string(busy.port()), "--data-dir", (dir.path() / "var").string()},
       1,
       "cannot listen"},
  };
  for (const auto& c : cases) {
    Program program(c.args);
    int code = program.wait();
    EXPECT_EQ(code, c.code) << c.args[0];
    std::string text = c.code == 0 ? program.stdoutRest() : program.stderrText();
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace corvexa::server::testing
