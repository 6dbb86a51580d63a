// RequestHandler: the seam between the HTTP layer (sockets, parsing, time-outs)
// and the application (routing, files, CORS). The HTTP layer holds no
// application rules; the application holds no socket code, so tests drive it
// with plain Request values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "corvexa/server/http/request.h"
#include "corvexa/server/http/response.h"

namespace corvexa::server {

class RequestHandler {
 public:
  virtual ~RequestHandler() = default;

  // The largest body to accept for `head` (a request whose body has not been
  // read yet). Called on an I/O thread; must be quick and must not block.
  virtual uint64_t bodyLimit(const Request& head) const = 0;

  // Where the body of `head` goes as it arrives, when its route takes the
  // body that way rather than whole in memory (large uploads): a fresh sink
  // (body_sink.h), handed back in Request::bodySink once the body is whole.
  // Null to read the body into memory. Called on an I/O thread; must be
  // quick and must not block.
  virtual std::shared_ptr<BodySink> bodySink(const Request& head) { return nullptr; }

  // Whether `head` is long work (a large read), answered on the server's
  // pool for long work. Called on an I/O thread; must be quick.
  virtual bool longWork(const Request& head) const { return false; }

  // Answers a whole request. Called on a worker thread; may block on the
  // database. Must not throw.
  virtual Response handle(Request& request) = 0;

  // The answer to a request that could not be read whole: `status` is 400 for
  // a malformed request, 408 for a body arriving too slowly, 413 for a body
  // over the limit, 431 for a header over the limit, 501 for a transfer
  // coding the server does not decode, 503 when the pool for long work is
  // full. `head` holds what was read (it may be empty). Called on an I/O
  // thread; must be quick.
  virtual Response reject(const Request& head, int status, std::string message) = 0;
};

}  // namespace corvexa::server
