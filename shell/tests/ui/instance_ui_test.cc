/*
 * Checks single-instance behaviour with real processes, from the outside: through the socket file,
 * exit statuses, printed lines and events in the page. The first test starts the program itself at
 * the per-user socket path, the others use the test host at the fixture's path. In each hand-over
 * the first process must be listening before the next one starts, or the later one would become
 * the owner.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "corvexa/shell/app/shell_config.h"
#include "ui_fixture.h"

namespace corvexa::shell::testing {
namespace {

bool exists(const std::string& path) {
  struct stat st;
  // lstat looks at the name itself, so a dangling symbolic link also counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

bool someoneListens(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Copies at most one byte less than the array; the zeroed struct then supplies the terminator.
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  // A socket file whose process is gone refuses the connection, so success means a live listener
  // and not just a file.
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

class InstanceTest : public ShellUiTest {};

// The program itself, at the socket path every installation uses.
TEST_F(InstanceTest, SecondLaunchExitsAndTheRunningInstancePrintsItsArguments) {
  std::string path = singleInstanceSocketPath("com.corvexa.app");
  // The path is shared with the user's own instance, which would otherwise receive this test's
  // launches.
  if (someoneListens(path)) GTEST_SKIP() << "Corvexa is already running for this user";
  // Keeps the program's data and cache inside the temporary directory.
  std::map<std::string, std::string> env = {{"XDG_DATA_HOME", dir / "xdg-data"},
                                            {"XDG_CACHE_HOME", dir / "xdg-cache"}};
  ShellProcess first(SHELL_PROGRAM, {}, env);
  ASSERT_TRUE(eventually([&] { return someoneListens(path); }, std::chrono::seconds(20)));
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ShellProcess second(SHELL_PROGRAM, {"corvexa://node/42", "--from \"test\""}, env);
  // The second process has to end by itself with status 0 after handing over.
  EXPECT_EQ(second.waitExit(std::chrono::seconds(15)), 0);
  std::optional<std::string> line = first.waitForLine("a new app instance was opened with ");
  ASSERT_TRUE(line);
  // Arguments are printed quoted, with inner quotes escaped: `--from "test"` appears as `"--from
  // \"test\""`. The program path comes first, as argv[0].
  EXPECT_EQ(*line, std::string("a new app instance was opened with [\"") + SHELL_PROGRAM +
                       "\", \"corvexa://node/42\", \"--from \\\"test\\\"\"] and the deep link "
                       "event was already triggered");

  // Status 0 shows an orderly stop on SIGTERM; death by the signal would give -1.
  EXPECT_EQ(first.terminate(), 0);
  EXPECT_FALSE(exists(path)) << "the socket file is removed when the instance ends";
}

TEST_F(InstanceTest, StaleSocketDoesNotBlockAStart) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socketPath().c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);
  // Confirms the setup: the file is there but connecting fails.
  ASSERT_FALSE(someoneListens(socketPath()));

  auto host = startHost();
  EXPECT_TRUE(someoneListens(socketPath()));
  EXPECT_EQ(host->terminate(), 0);
  EXPECT_FALSE(exists(socketPath()));
}

TEST_F(InstanceTest, LinksOfASecondLaunchReachTheClient) {
  auto host = startHost({"corvexa://start/1"});
  // The listener and `window.received` stay in the page between calls, so later scripts can read
  // what arrived. The link the host was started with is asked for through `get_current`.
  nlohmann::json initial = eval(*host, R"JS(
    window.received = [];
    const handler = window.__CORVEXA_IPC__.transformCallback((event) => window.received.push(event.payload));
    await invoke('plugin:event|listen', { event: 'deep-link://new-url', target: { kind: 'Any' }, handler });
    return await invoke('plugin:deep-link|get_current');
  )JS");
  EXPECT_EQ(initial, nlohmann::json::array({"corvexa://start/1"}));

  ShellProcess second(TESTHOST_PROGRAM, {"corvexa://node/42?tab=1"},
                      environment(dir / "config.json"));
  // Waiting for the exit shows that this launch handed over instead of staying open.
  EXPECT_EQ(second.waitExit(std::chrono::seconds(15)), 0);
  nlohmann::json received =
      eval(*host, "await until(() => window.received.length); return window.received;");
  // Each event carries a list of links, so one launch with one link gives a list inside a list.
  EXPECT_EQ(received, nlohmann::json::parse(R"([["corvexa://node/42?tab=1"]])"));
  EXPECT_TRUE(host->waitForLine("a new app instance was opened with "));

  // A launch without links prints its line but delivers nothing.
  ShellProcess third(TESTHOST_PROGRAM, {"--plain"}, environment(dir / "config.json"));
  EXPECT_EQ(third.waitExit(std::chrono::seconds(15)), 0);
  // One line from the second launch and one from the third.
  ASSERT_TRUE(
      eventually([&] { return host->countLines("a new app instance was opened with ") == 2; }));
  // The pause gives an unwanted event time to arrive; the count must still be the 1 from the
  // second launch.
  EXPECT_EQ(
      eval(*host, "await new Promise((r) => setTimeout(r, 300)); return window.received.length;"),
      1);
}

TEST_F(InstanceTest, WithoutLinksThereIsNoInitialLink) {
  auto host = startHost();
  // The answer is null, not an empty list.
  EXPECT_TRUE(eval(*host, "return await invoke('plugin:deep-link|get_current');").is_null());
}

}  // namespace
}  // namespace corvexa::shell::testing
