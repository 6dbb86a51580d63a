/*
 * Starts a child process with pipes on its standard input and output and lets a test talk to it by
 * lines. A reader thread splits the output into `lines_` under `mutex_` and signals `changed_`;
 * the waiting methods scan that list and sleep until a match, the end of output or a time-out.
 * Scripts go out as numbered JSON lines and are matched to their answers by number. The exit
 * status is collected once and kept in `status_`.
 */
#include "shell_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

extern char** environ;

namespace corvexa::shell::testing {

ShellProcess::ShellProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env) {
  int in[2], out[2];
  // Close-on-exec keeps these descriptors out of the started program, and out of children started
  // later, where a stray copy would hold a pipe open. The copies dup2 makes on 0 and 1 do not
  // carry the flag.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    // An empty value removes the variable.
    for (const auto& [k, v] : env) {
      if (v.empty()) {
        unsetenv(k.c_str());
      } else {
        setenv(k.c_str(), v.c_str(), 1);
      }
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Leaves without running the parent's exit handlers or flushing its copied buffers; 127 marks
    // a failed exec.
    _exit(127);
  }
  close(in[0]);
  // While the parent held this write end, the reader would never see the end of output.
  close(out[1]);
  stdinFd_ = in[1];
  stdoutFd_ = out[0];
  reader_ = std::thread([this] { readLoop(); });
}

ShellProcess::~ShellProcess() {
  // The child is stopped first so that its end of the pipe closes and the reader can finish.
  // `stdoutFd_` is closed after the join because the thread reads from it.
  if (!status_) {
    kill(pid_, SIGKILL);
    waitExit(std::chrono::seconds(10));
  }
  if (stdinFd_ >= 0) close(stdinFd_);
  if (reader_.joinable()) reader_.join();
  if (stdoutFd_ >= 0) close(stdoutFd_);
}

void ShellProcess::readLoop() {
  // Holds the unfinished line between reads: "LOAD" and then "ED x\n" become one line. Text
  // without a final newline is not recorded.
  std::string pending;
  char buf[4096];
  while (true) {
    ssize_t n = read(stdoutFd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buf, static_cast<size_t>(n));
    size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(pending.substr(0, nl));
      pending.erase(0, nl + 1);
      changed_.notify_all();
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Wakes the waiters at the end of output, so they need not sit out their time-out.
  closed_ = true;
  changed_.notify_all();
}

std::optional<std::string> ShellProcess::waitForLine(const std::string& prefix,
                                                     std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::optional<std::string> found;
  // The list is scanned from the start on each check, so a line printed before the call counts,
  // and repeating a prefix gives the same first line again.
  changed_.wait_for(lock, timeout, [&] {
    for (const std::string& line : lines_) {
      // `rfind` from position 0 can match only at the start, which makes it a prefix test.
      if (line.rfind(prefix, 0) == 0) {
        found = line;
        return true;
      }
    }
    return closed_;
  });
  return found;
}

size_t ShellProcess::countLines(const std::string& prefix) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (const std::string& line : lines_) n += line.rfind(prefix, 0) == 0;
  return n;
}

nlohmann::json ShellProcess::eval(const std::string& script, std::chrono::milliseconds timeout) {
  long id = nextId_++;
  // `dump` escapes line breaks, so a script of several lines still travels as one request line.
  std::string request = nlohmann::json{{"id", id}, {"script", script}}.dump() + "\n";
  if (write(stdinFd_, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
    throw std::runtime_error("cannot write to the shell");
  }
  // The trailing space keeps answer 1 from matching "RESULT 12 ".
  std::string ok = "RESULT " + std::to_string(id) + " ";
  std::string bad = "ERROR " + std::to_string(id) + " ";
  std::unique_lock<std::mutex> lock(mutex_);
  std::optional<std::string> answer;
  changed_.wait_for(lock, timeout, [&] {
    for (const std::string& line : lines_) {
      if (line.rfind(ok, 0) == 0 || line.rfind(bad, 0) == 0) {
        answer = line;
        return true;
      }
    }
    return closed_;
  });
  // Covers both a time-out and a child whose output ended without an answer.
  if (!answer) throw std::runtime_error("no answer to: " + script);
  if (answer->rfind(bad, 0) == 0) throw std::runtime_error(answer->substr(bad.size()));
  return nlohmann::json::parse(answer->substr(ok.size()));
}

std::optional<int> ShellProcess::waitExit(std::chrono::milliseconds timeout) {
  // A child can be reaped only once; later calls must use the kept status.
  if (status_) return status_;
  auto end = std::chrono::steady_clock::now() + timeout;
  // With a zero time-out the child is not asked at all.
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // A child killed by a signal has no exit status and is reported as -1.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

int ShellProcess::terminate() {
  if (status_) return *status_;
  kill(pid_, SIGTERM);
  std::optional<int> s = waitExit(std::chrono::seconds(15));
  // A child that ignores SIGTERM for 15 seconds is killed, which then shows as -1.
  if (!s) {
    kill(pid_, SIGKILL);
    s = waitExit(std::chrono::seconds(5));
  }
  return s.value_or(-1);
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // One last look, for a condition that came true during the final sleep.
  return condition();
}

}  // namespace corvexa::shell::testing
