// Temporary directories and small file and process helpers for the tests.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace corvexa::shell::testing {

// A directory under /tmp removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/corvexa-shell-test-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Runs `args` (no shell) and gives its exit status, -1 if it could not run.
inline int run(const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A minisign key pair made by Debian's minisign, without a password.
struct MinisignKey {
  std::string publicKeyFile;
  std::string secretKeyFile;

  MinisignKey(const TempDir& dir, const std::string& name, const std::string& program)
      : publicKeyFile(dir / (name + ".pub")), secretKeyFile(dir / (name + ".key")) {
    run({program, "-G", "-W", "-p", publicKeyFile, "-s", secretKeyFile});
  }
};

// The Base64 of a whole file, as the build setting and the manifest hold keys
// and signatures.
std::string base64File(const std::string& path);

}  // namespace corvexa::shell::testing
