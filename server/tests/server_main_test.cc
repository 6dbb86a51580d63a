// The corvexa-server program itself: its settings, the line it prints when it
// listens, its exit codes, and a clean stop on SIGINT and SIGTERM.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "test_http_client.h"
#include "test_server.h"

// POSIX leaves it to the program to declare this variable. It is handed to posix_spawn, so the
// child runs with the test's own environment.
extern char** environ;

namespace corvexa::server::testing {
namespace {

using namespace std::chrono_literals;

// A running corvexa-server with its stdout and stderr read through pipes.
class Program {
 public:
  explicit Program(const std::vector<std::string>& args) {
    int out[2], err[2];
    // O_CLOEXEC keeps the original pipe ends out of the spawned program. The copies that dup2
    // makes on descriptors 1 and 2 do not carry the flag, so those two alone survive the exec.
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> argv;
    std::string program = CORVEXA_SERVER_PROGRAM;
    argv.push_back(program.data());
    // argv needs writable char pointers, so they point into this copy, which has to stay unchanged
    // until posix_spawn returns.
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    // The parent's write ends are closed next; while one stayed open, readAll would never see the
    // end of the stream.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~Program() {
    // wait() sets pid_ to -1 once the child is reaped. The check matters because kill(-1) would
    // signal every process the user may reach; a test that stops early still gets its child killed
    // here.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
    ::close(err_);
  }

  // Reads stdout up to the first line end (or until the program ends).
  std::string firstLine() {
    std::string line;
    char c;
    // One byte is read at a time so that nothing after the newline is taken from the pipe;
    // stdoutRest() relies on that. The 20 seconds apply to each byte, not to the whole line.
    pollfd p{out_, POLLIN, 0};
    while (::poll(&p, 1, 20000) > 0 && ::read(out_, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
  }
  // Blocks until the write end is closed, so the tests call it after wait().
  std::string readAll(int fd) {
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    return text;
  }
  std::string stdoutRest() { return readAll(out_); }
  std::string stderrText() { return readAll(err_); }

  // Waits for the exit and returns its code (-1 when killed by a signal).
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void signal(int sig) { ::kill(pid_, sig); }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
};

TEST(ServerProgram, PrintsItsAddressServesAndStopsCleanlyOnSignals) {
  for (int sig : {SIGTERM, SIGINT}) {
    TempDir dir;
    dir.write("web/index.html", kIndexHtml);
    Program program({"--port", "0", "--data-dir", (dir.path() / "var").string(), "--web-dir",
                     (dir.path() / "web").string()});
    std::string line = program.firstLine();
    const std::string prefix = "Corvexa server listening on http://127.0.0.1:";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    // stoi stops at the first character that is not a digit. The port was requested as 0, so this
    // line is where the test learns the real one.
    int port = std::stoi(line.substr(prefix.size()));
    ASSERT_GT(port, 0);

    HttpClient client(static_cast<uint16_t>(port));
    auto r = client.get("/m-1/library");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, kIndexHtml);
    EXPECT_EQ(client.get("/core/nope").status, 404);
    EXPECT_EQ(client.get("/core/user").status, 401);

    program.signal(sig);
    EXPECT_EQ(program.wait(), 0) << "signal " << sig;
    EXPECT_EQ(program.stdoutRest(), "") << "exactly one line on stdout";
    std::string log = program.stderrText();
    EXPECT_NE(log.find(" GET /m-1/library 200 "), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "var" / "corvexa.db"));
  }
}

TEST(ServerProgram, ExitCodesForHelpBadSettingsAndStartFailures) {
  TempDir dir;
  // A plain file stands where a parent directory is needed, so creating "file/sub" has to fail.
  auto notADir = dir.write("file", "x");
  // Keeps its port occupied for the whole test, which the last case needs.
  TestServer busy;
  struct Case {
    std::vector<std::string> args;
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
