// BodySink: takes a request body piece by piece as it arrives, for a route
// whose body is too large to hold in memory (uploads). The HTTP layer writes
// each piece as soon as it is read, calls finish() once the body is whole, and
// then hands the sink to the handler with the request (Request::bodySink).
//
// A body that never arrives whole (the client left, a time-out, a limit, a
// malformed request) is never finished and never reaches a handler: the sink
// is dropped, and must then leave nothing behind.
//
// Used by one thread at a time: the I/O thread while the body arrives, then
// the worker that handles the request.
#pragma once

#include <string_view>

namespace corvexa::server {

class BodySink {
 public:
  virtual ~BodySink() = default;
  // The next bytes of the body. False only when they cannot be taken at all:
  // the request is then answered 500 and the connection closed. A sink that
  // refuses what the body holds should rather remember why and let the
  // handler answer, since the handler may have an earlier answer to give
  // (for one, that the caller is not signed in).
  virtual bool write(std::string_view bytes) = 0;
  // The body arrived whole.
  virtual void finish() = 0;
};

}  // namespace corvexa::server
