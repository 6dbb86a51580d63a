/*
 * Exercises the rule that one running instance owns a Unix socket and later launches pass their
 * arguments to it. Each test uses a socket path in a fresh temporary directory. The first instance
 * is served by turning the GLib main loop on the test's thread, while competing launches run in
 * threads of their own. The other tests cover what may already lie at the path, and what release
 * may remove.
 */
#include "corvexa/shell/instance/single_instance.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

namespace corvexa::shell {
namespace {

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a literal, because mkdtemp writes the chosen name over the X's.
    char pattern[] = "/tmp/corvexa-si-XXXXXX";
    dir_ = mkdtemp(pattern);
    path_ = dir_ + "/si.sock";
  }
  void TearDown() override {
    // rmdir takes only an empty directory, so the socket goes first; if release already removed
    // it, this call just fails.
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }

  // Runs the main loop until `done` or two seconds have passed.
  template <typename Done>
  void spinUntil(Done done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // FALSE keeps an iteration from blocking, so the deadline is looked at even when no event
    // comes.
    while (!done() && std::chrono::steady_clock::now() < end)
      g_main_context_iteration(nullptr, FALSE);
  }

  // A socket file nobody listens on, as a crashed instance leaves it.
  void leaveStaleSocket() {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path is 30 characters (22 for the directory, 8 for `/si.sock`) and fits `sun_path`,
    // which holds 108 bytes on Linux.
    std::strcpy(addr.sun_path, path_.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Closing a bound socket leaves its file in place, which is what makes it stale.
    close(fd);
  }

  std::string dir_;
  std::string path_;
};

TEST_F(SingleInstanceTest, SecondLaunchHandsOverToTheFirst) {
  SingleInstance first(path_);
  ASSERT_EQ(first.acquire({"/a", {"first"}}), SingleInstance::Outcome::kListening);
  struct stat st;
  ASSERT_EQ(lstat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  // Only the owner may read or write the socket, hence connect to it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  std::optional<InstanceMessage> received;
  first.serve([&](const InstanceMessage& m) { received = m; });

  // The second launch runs in its own thread, as it would in its own process.
  SingleInstance::Outcome second = SingleInstance::Outcome::kUnguarded;
  std::thread launcher([&] {
    SingleInstance other(path_);
    second = other.acquire({"/work dir", {"/bin/corvexa-shell", "corvexa://node/7"}});
  });
  // The loop has to turn while the launcher runs; joining first would leave nobody serving the
  // message.
  spinUntil([&] { return received.has_value(); });
  // Joined before the ASSERT below, because leaving the test with a joinable thread ends the
  // process. The join also makes `second` readable without a lock.
  launcher.join();
  EXPECT_EQ(second, SingleInstance::Outcome::kHandedOver);
  ASSERT_TRUE(received);
  EXPECT_EQ(received->workingDirectory, "/work dir");
  EXPECT_EQ(received->arguments,
            (std::vector<std::string>{"/bin/corvexa-shell", "corvexa://node/7"}));

  first.release();
  EXPECT_NE(lstat(path_.c_str(), &st), 0) << "the socket file is removed on release";
}

TEST_F(SingleInstanceTest, StaleSocketIsReplaced) {
  leaveStaleSocket();
  SingleInstance instance(path_);
  EXPECT_EQ(instance.acquire({"/", {"x"}}), SingleInstance::Outcome::kListening);
}

TEST_F(SingleInstanceTest, AFileThatIsNotASocketIsLeftAlone) {
  { std::ofstream(path_) << "keep me"; }
  // The braces above closed the stream, so the text is already in the file.
  SingleInstance instance(path_);
  // The path is taken by something that must not be deleted, so the instance goes without the
  // guard.
  EXPECT_EQ(instance.acquire({"/", {"x"}}), SingleInstance::Outcome::kUnguarded);
  std::ifstream in(path_);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "keep me");
}

TEST_F(SingleInstanceTest, OversizedMessageIsDropped) {
  SingleInstance first(path_);
  ASSERT_EQ(first.acquire({"/", {"first"}}), SingleInstance::Outcome::kListening);
  int calls = 0;
  first.serve([&](const InstanceMessage&) { ++calls; });

  bool sent = false;
  std::thread launcher([&] {
    SingleInstance other(path_);
    // The argument alone is 10 bytes over the limit.
    sent = other.acquire({"/", {std::string(kMaxInstanceMessage + 10, 'a')}}) ==
           SingleInstance::Outcome::kHandedOver;
  });
  std::thread small([&] {
    // Gives the oversized launch a head start, so the small one shows that the listener still
    // answers afterwards.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SingleInstance other(path_);
    other.acquire({"/", {"small"}});
  });
  spinUntil([&] { return calls > 0; });
  launcher.join();
  small.join();
  EXPECT_EQ(calls, 1) << "only the small message arrives";
}

TEST_F(SingleInstanceTest, ReleaseKeepsAFileThatIsNoLongerOurs) {
  SingleInstance first(path_);
  ASSERT_EQ(first.acquire({"/", {"x"}}), SingleInstance::Outcome::kListening);
  // Frees the name for a new bind, which fails on an existing path, while `first` still holds its
  // own socket open.
  unlink(path_.c_str());
  leaveStaleSocket();
  first.release();
  struct stat st;
  // The path now names another socket's file, so release has to leave it.
  EXPECT_EQ(lstat(path_.c_str(), &st), 0);
}

}  // namespace
}  // namespace corvexa::shell
