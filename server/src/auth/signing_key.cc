#include "corvexa/server/auth/signing_key.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "corvexa/model/encoding/base64url.h"
#include "corvexa/server/auth/crypto.h"
#include "corvexa/server/auth/token_signer.h"

namespace corvexa::server {
namespace {

constexpr size_t kGeneratedKeyBytes = 64;

Result<std::string> readKeyFile(const std::filesystem::path& keyFile) {
  int fd = ::open(keyFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    return Status::ioError("cannot read the key file " + keyFile.string() + ": " +
                           std::strerror(errno));
  }
  // Anyone who can read the key can sign tokens for every account: a key
  // file open to group or others is refused, not used.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || (st.st_mode & 077) != 0) {
    unsigned mode = static_cast<unsigned>(st.st_mode & 0777);
    ::close(fd);
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", mode);
    return Status::invalidArgument(
        "the key file " + keyFile.string() + " can be read by other users (mode " + octal +
        "): make it private with chmod 600 '" + keyFile.string() +
        "', or remove it to have a new key made (which signs " + "everybody out)");
  }
  std::string text;
  char buf[512];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0 && text.size() < 4096) {
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  auto key = base64UrlDecode(text);
  if (!key || key->size() < TokenSigner::kMinKeyBytes) {
    return Status::corrupt("the key file " + keyFile.string() + " holds no usable key");
  }
  return std::move(*key);
}

// Writes a fresh key into `keyFile` unless the file exists already (made by
// an earlier start, or by another process just now). The key is written to a
// file of its own first and linked into place whole, so a process starting
// at the same moment never reads a key file that is still being written.
Status writeNewKeyFile(const std::filesystem::path& keyFile) {
  if (::access(keyFile.c_str(), F_OK) == 0) return Status::ok();
  std::filesystem::path partial =
      keyFile.string() + ".new-" + base64UrlEncode(crypto::randomBytes(9));
  int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    return Status::ioError("cannot create the key file " + keyFile.string() + ": " +
                           std::strerror(errno));
  }
  std::string text = base64UrlEncode(crypto::randomBytes(kGeneratedKeyBytes)) + "\n";
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
            ::fsync(fd) == 0;
  ::close(fd);
  // link() fails with EEXIST when another process placed its key first;
  // that key is then the one everybody uses.
  int linked = ok ? ::link(partial.c_str(), keyFile.c_str()) : -1;
  int error = errno;
  ::unlink(partial.c_str());
  if (!ok) return Status::ioError("cannot write the key file " + keyFile.string());
  if (linked != 0 && error != EEXIST) {
    return Status::ioError("cannot create the key file " + keyFile.string() + ": " +
                           std::strerror(error));
  }
  return Status::ok();
}

}  // namespace

Result<std::string> loadSigningKey(const std::string& configured,
                                   const std::filesystem::path& keyFile) {
  // The configured key is used as its raw bytes and not decoded, unlike the key in the file.
  if (!configured.empty()) {
    if (configured.size() < TokenSigner::kMinKeyBytes) {
      return Status::invalidArgument("CORVEXA_JWT_KEY must hold at least " +
                                     std::to_string(TokenSigner::kMinKeyBytes) + " bytes");
    }
    return configured;
  }
  Status s = writeNewKeyFile(keyFile);
  if (!s.isOk()) return s;
  return readKeyFile(keyFile);
}

}  // namespace corvexa::server
