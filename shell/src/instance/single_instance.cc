/*
 * Keeps one listening instance per socket path by means of a Unix socket. acquire first tries to
 * hand this launch's message to a listening instance and otherwise binds the path itself; if
 * neither works it returns kUnguarded. After a successful bind, serve watches the socket on the
 * GLib main loop. Each accepted client of the same user gets a Connection that gathers bytes until
 * the sender closes, after which the message is decoded and given to the handler. release undoes
 * the binding.
 */
#include "corvexa/shell/instance/single_instance.h"

#include <errno.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace corvexa::shell {
namespace {

constexpr unsigned kReadTimeoutMs = 5000;

bool makeAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // One byte is kept for the final zero: with Linux's 108-byte sun_path, 107 characters still fit.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool peerIsThisUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == getuid();
}

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // send may take only part of the data, so each pass continues from done. MSG_NOSIGNAL turns a
    // closed peer into an error instead of a SIGPIPE that would by default end the process.
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// Allocated per accepted client and deleted in closeConnection; a source id of 0 means there is no
// source left to remove.
struct SingleInstance::Connection {
  SingleInstance* owner;
  int fd;
  unsigned readSource = 0;
  unsigned timeoutSource = 0;
  std::string buffer;
};

SingleInstance::SingleInstance(std::string path) : path_(std::move(path)) {}

SingleInstance::~SingleInstance() { release(); }

SingleInstance::Connect SingleInstance::tryHandOver(const std::string& bytes) {
  sockaddr_un addr;
  if (!makeAddress(path_, addr)) {
    lastError_ = "socket path too long";
    return Connect::kFailed;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    lastError_ = std::strerror(errno);
    return Connect::kFailed;
  }
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    int err = errno;
    close(fd);
    if (err == ENOENT) return Connect::kNobody;
    // The file exists but nobody listens on it, as after a crash, so the path may be taken over.
    if (err == ECONNREFUSED) return Connect::kStale;
    lastError_ = std::strerror(err);
    return Connect::kFailed;
  }
  // Arguments may carry links meant for this user's instance only.
  if (!peerIsThisUser(fd)) {
    close(fd);
    lastError_ = "the listening socket belongs to another user";
    return Connect::kFailed;
  }
  bool sent = writeAll(fd, bytes);
  // The end of the stream is what marks the message as complete for the reader.
  shutdown(fd, SHUT_WR);
  close(fd);
  if (!sent) {
    lastError_ = std::strerror(errno);
    return Connect::kFailed;
  }
  return Connect::kSent;
}

bool SingleInstance::listenOnPath(bool removeStale) {
  struct stat st;
  // lstat looks at the entry itself, so a symbolic link fails the socket test instead of being
  // followed.
  if (removeStale && lstat(path_.c_str(), &st) == 0) {
    // Only a socket of ours can be a stale socket; anything else at the path
    // is not ours to remove.
    if (!S_ISSOCK(st.st_mode) || st.st_uid != getuid()) {
      lastError_ = "the path exists and is not a socket of this user";
      // A value other than EADDRINUSE keeps acquire from retrying.
      errno = EEXIST;
      return false;
    }
    unlink(path_.c_str());
  }
  sockaddr_un addr;
  if (!makeAddress(path_, addr)) {
    lastError_ = "socket path too long";
    return false;
  }
  // Non-blocking because onAcceptThunk accepts until a call fails; a blocking socket would stall
  // the main loop there.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    lastError_ = std::strerror(errno);
    return false;
  }
  // 0777 without 0177 leaves 0600, so only the owner gets access to the socket. The mask is
  // process-wide and is put back right after bind.
  mode_t old = umask(0177);
  int bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  int bindErr = errno;
  umask(old);
  if (bound != 0 || listen(fd, 8) != 0) {
    lastError_ = std::strerror(bound != 0 ? bindErr : errno);
    errno = bound != 0 ? bindErr : errno;
    close(fd);
    return false;
  }
  if (lstat(path_.c_str(), &st) == 0) {
    device_ = st.st_dev;
    inode_ = st.st_ino;
  }
  listenFd_ = fd;
  return true;
}

SingleInstance::Outcome SingleInstance::acquire(const InstanceMessage& message) {
  std::string bytes = encodeInstanceMessage(message);
  for (int attempt = 0; attempt < 2; ++attempt) {
    Connect c = tryHandOver(bytes);
    if (c == Connect::kSent) return Outcome::kHandedOver;
    if (c == Connect::kFailed) {
      g_debug("single_instance failed to notify - launching normally: %s", lastError_.c_str());
      return Outcome::kUnguarded;
    }
    if (listenOnPath(c == Connect::kStale)) return Outcome::kListening;
    // Another launch bound the path between our connect and bind: hand over
    // to it instead.
    if (errno == EADDRINUSE && attempt == 0) continue;
    break;
  }
  g_debug("single_instance failed to listen to other processes - launching normally: %s",
          lastError_.c_str());
  return Outcome::kUnguarded;
}

void SingleInstance::serve(Handler handler) {
  // Does nothing without a bound socket or on a repeated call, which also leaves the first handler
  // in place. Clients that connect between acquire and serve wait in the listen queue.
  if (listenFd_ < 0 || acceptSource_) return;
  handler_ = std::move(handler);
  acceptSource_ =
      g_unix_fd_add(listenFd_, G_IO_IN, reinterpret_cast<GUnixFDSourceFunc>(&onAcceptThunk), this);
}

int SingleInstance::onAcceptThunk(int fd, unsigned, void* data) {
  auto* self = static_cast<SingleInstance*>(data);
  while (true) {
    int client = accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client < 0) break;
    if (!peerIsThisUser(client)) {
      close(client);
      continue;
    }
    auto* c = new Connection{self, client, 0, 0, {}};
    c->readSource = g_unix_fd_add(client, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                  reinterpret_cast<GUnixFDSourceFunc>(&onReadableThunk), c);
    // The timer is not restarted by reads, so the limit covers the whole message, not the gap
    // between two reads.
    c->timeoutSource = g_timeout_add(kReadTimeoutMs, &onTimeoutThunk, c);
  }
  return G_SOURCE_CONTINUE;
}

int SingleInstance::onReadableThunk(int fd, unsigned, void* data) {
  auto* c = static_cast<Connection*>(data);
  char chunk[4096];
  while (true) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n > 0) {
      c->buffer.append(chunk, static_cast<size_t>(n));
      if (c->buffer.size() > kMaxInstanceMessage) {
        // Returning G_SOURCE_REMOVE removes this source, so the id is cleared first to keep
        // closeConnection from removing it too.
        c->readSource = 0;
        c->owner->closeConnection(c);
        return G_SOURCE_REMOVE;
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Nothing more for now; the buffer keeps the partial message until the next wake-up.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
    break;  // end of the message, or an error
  }
  // closeConnection deletes c, so the owner and the message are taken out first.
  SingleInstance* owner = c->owner;
  std::optional<InstanceMessage> message = decodeInstanceMessage(c->buffer);
  c->readSource = 0;
  owner->closeConnection(c);
  if (message && owner->handler_) owner->handler_(*message);
  return G_SOURCE_REMOVE;
}

int SingleInstance::onTimeoutThunk(void* data) {
  auto* c = static_cast<Connection*>(data);
  c->timeoutSource = 0;
  c->owner->closeConnection(c);
  return G_SOURCE_REMOVE;
}

void SingleInstance::closeConnection(Connection* c) {
  if (c->readSource) g_source_remove(c->readSource);
  if (c->timeoutSource) g_source_remove(c->timeoutSource);
  close(c->fd);
  delete c;
}

void SingleInstance::release() {
  if (acceptSource_) {
    g_source_remove(acceptSource_);
    acceptSource_ = 0;
  }
  if (listenFd_ < 0) return;
  close(listenFd_);
  listenFd_ = -1;
  struct stat st;
  // Another instance may have replaced the file since; device and inode show whether it is still
  // the one bound here.
  if (lstat(path_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_) {
    unlink(path_.c_str());
  }
}

}  // namespace corvexa::shell
