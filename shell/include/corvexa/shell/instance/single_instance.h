// One running instance per user: a Unix stream socket at a fixed path. A
// later launch connects, hands over its working directory and arguments
// (instance_message.h) and exits; the running instance receives them on the
// GLib main loop.
//
// The socket file is created with mode 0600, a stale file is removed only
// when it is a socket owned by this user, messages from other users are
// dropped, and messages are capped at kMaxInstanceMessage bytes.
//
// Not thread-safe: create, serve and release on the main thread.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "corvexa/shell/instance/instance_message.h"

namespace corvexa::shell {

class SingleInstance {
 public:
  enum class Outcome {
    kListening,   // this process is the running instance
    kHandedOver,  // another instance runs and has the message; exit now
    kUnguarded,   // neither worked; run without the guard (see lastError())
  };
  using Handler = std::function<void(const InstanceMessage&)>;

  explicit SingleInstance(std::string path);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Hands `message` to a running instance, or becomes the running instance.
  Outcome acquire(const InstanceMessage& message);

  // Delivers each message of a later launch to `handler` on the default GLib
  // main context. Only after acquire() gave kListening.
  void serve(Handler handler);

  // Stops listening and removes the socket file if it is still the one this
  // process created. Safe to call more than once.
  void release();

  const std::string& path() const { return path_; }
  const std::string& lastError() const { return lastError_; }

 private:
  struct Connection;
  // kNobody: no file; kStale: a file nobody listens on.
  enum class Connect { kSent, kNobody, kStale, kFailed };
  Connect tryHandOver(const std::string& bytes);
  bool listenOnPath(bool removeStale);
  static int onAcceptThunk(int fd, unsigned condition, void* self);
  static int onReadableThunk(int fd, unsigned condition, void* connection);
  static int onTimeoutThunk(void* connection);
  void closeConnection(Connection* c);

  std::string path_;
  std::string lastError_;
  int listenFd_ = -1;
  unsigned acceptSource_ = 0;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  Handler handler_;
};

}  // namespace corvexa::shell
