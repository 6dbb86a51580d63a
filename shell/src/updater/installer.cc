/*
 * Replaces an executable by writing the new bytes to a temporary file beside it and renaming that
 * over the target, so the target path holds either the old program or the whole new one. An empty
 * result means success; any other text is the reason for the failure.
 */
#include "corvexa/shell/updater/installer.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace corvexa::shell {

std::string installProgram(const std::string& target, std::string_view program) {
  std::string dir = ".";
  size_t slash = target.rfind('/');
  // /opt/app gives /opt, /app gives / and a bare app keeps the dot.
  if (slash != std::string::npos) dir = slash == 0 ? "/" : target.substr(0, slash);
  std::string pattern = target + ".update-XXXXXX";
  std::vector<char> temp(pattern.begin(), pattern.end());
  temp.push_back('\0');
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0)
    return std::string("cannot create a file beside the program: ") + std::strerror(errno);

  // The message is built first because close and unlink may overwrite errno.
  auto fail = [&](const char* what) {
    std::string reason = std::string(what) + ": " + std::strerror(errno);
    close(fd);
    unlink(temp.data());
    return reason;
  };
  size_t done = 0;
  while (done < program.size()) {
    ssize_t n = write(fd, program.data() + done, program.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("cannot write the new program");
    done += static_cast<size_t>(n);
  }
  // mkostemp creates the file with mode 0600, which would keep other users from running it.
  if (fchmod(fd, 0755) != 0) return fail("cannot make the new program executable");
  // The data must reach the disk before the rename, or a crash could leave the target name on an
  // incomplete file.
  if (fsync(fd) != 0) return fail("cannot flush the new program");
  // The descriptor must not be closed a second time, so this path does not go through fail.
  if (close(fd) != 0) {
    unlink(temp.data());
    return std::string("cannot close the new program: ") + std::strerror(errno);
  }
  if (rename(temp.data(), target.c_str()) != 0) {
    std::string reason = std::string("cannot replace the program: ") + std::strerror(errno);
    unlink(temp.data());
    return reason;
  }
  // Make the rename itself durable.
  int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return {};
}

std::string runningExecutable() {
  char* path = realpath("/proc/self/exe", nullptr);
  if (!path) return {};
  std::string out = path;
  free(path);
  return out;
}

}  // namespace corvexa::shell
