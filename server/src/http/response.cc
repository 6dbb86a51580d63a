/*
 * Closes the descriptor a FileHandle owns when it is destroyed or assigned over, and builds
 * answers from a text body.
 */
#include "corvexa/server/http/response.h"

#include <unistd.h>

namespace corvexa::server {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    // Leaves -1 in the source, so its destructor does not close the descriptor now held here.
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

Response Response::text(int status, std::string body, std::string contentType) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  r.headers.set("Content-Type", std::move(contentType));
  return r;
}

}  // namespace corvexa::server
