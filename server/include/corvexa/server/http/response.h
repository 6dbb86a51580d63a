// Response: what a handler answers, before the HTTP layer puts it on the wire.
// The body is either text held in memory or an open file sent from disk, so a
// large file is never read whole.
//
// A plain value owning its file descriptor: move-only, not thread-safe, may be
// moved between threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "corvexa/server/http/request.h"
#include "corvexa/server/http/stream_body.h"

namespace corvexa::server {

// An open, read-only file descriptor, closed on destruction. -1 means none.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  bool isOpen() const { return fd_ >= 0; }
  int get() const { return fd_; }
  // Gives up ownership: the caller must close the returned descriptor.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

struct Response {
  int status = 200;
  Headers headers;
  // The body when `file` is not open.
  std::string body;
  // When open, the body is `fileSize` bytes of this file from `fileOffset`
  // on instead.
  FileHandle file;
  uint64_t fileSize = 0;
  uint64_t fileOffset = 0;
  // When set, the body is produced over time by this stream (chunked), and
  // `body` and `file` are not used.
  std::shared_ptr<StreamBody> stream;
  // Ask the HTTP layer to close the connection after this answer.
  bool close = false;

  // The size of a text or file body; 0 for a stream.
  uint64_t bodySize() const {
    if (stream) return 0;
    return file.isOpen() ? fileSize : body.size();
  }

  // A response with a text body of the given type.
  static Response text(int status, std::string body, std::string contentType);
};

}  // namespace corvexa::server
