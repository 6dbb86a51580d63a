// Runs the desktop program (or its test host) as a child process under the
// test's display, with pipes to its standard input and output, and waits for
// lines it prints.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvexa::shell::testing {

class ShellProcess {
 public:
  // Starts `program` with `args` (argv[0] is `program`) and the extra
  // environment `env` (an empty value removes a variable).
  ShellProcess(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env);
  ~ShellProcess();

  // The first printed line (seen so far or later) starting with `prefix`.
  std::optional<std::string> waitForLine(
      const std::string& prefix, std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // How many printed lines start with `prefix`.
  size_t countLines(const std::string& prefix);

  // Runs `script` in the page as the body of an async function (test host
  // only) and gives its JSON result; throws std::runtime_error on a script
  // error or time-out.
  nlohmann::json eval(const std::string& script,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // Sends SIGTERM and waits; the exit status (or -1 if killed by a signal).
  int terminate();
  // Waits for the process to end; the exit status, or nothing on time-out.
  std::optional<int> waitExit(std::chrono::milliseconds timeout = std::chrono::seconds(30));

  pid_t pid() const { return pid_; }

 private:
  void readLoop();

  pid_t pid_ = -1;
  int stdinFd_ = -1;
  int stdoutFd_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  bool closed_ = false;
  long nextId_ = 1;
  std::optional<int> status_;
};

// Waits until `condition` holds, polling; false on time-out.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace corvexa::shell::testing
