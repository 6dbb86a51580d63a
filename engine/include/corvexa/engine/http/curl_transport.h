// CurlTransport: an HttpTransport over libcurl, for native tests and tools
// that talk to a real server. Not part of the WebAssembly build.
//
// Requests run on libcurl's multi interface on the caller's thread: nothing
// happens until poll() or runUntilIdle() is called, and every callback runs
// from there. A request's `timeoutMs` is kept by libcurl as well (answered
// with kTimeout). File parts given by `blobRef` cannot be resolved here and
// fail the request with kNoResponse.
//
// Not thread-safe; use it from one thread.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "corvexa/engine/http/http_transport.h"

namespace corvexa::engine {

class CurlTransport : public HttpTransport {
 public:
  CurlTransport();
  ~CurlTransport() override;
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  RequestId send(HttpRequest request, Progress progress, Done done) override;
  // The body goes to the handlers as libcurl receives it, from poll().
  RequestId stream(HttpRequest request, StreamHandlers handlers) override;
  void abort(RequestId id) override;

  // Moves running requests on, waiting at most `waitMs` for the network, and
  // runs the callbacks of those that finished. Returns how many still run.
  size_t poll(int waitMs);
  // Polls until no request runs.
  void runUntilIdle();
  size_t running() const { return transfers_.size(); }

 private:
  struct Transfer;
  RequestId start(std::unique_ptr<Transfer> transfer, HttpRequest request);
  void finish(RequestId id, TransportResult result);

  void* multi_;  // CURLM*
  RequestId nextId_ = 1;
  std::map<RequestId, std::unique_ptr<Transfer>> transfers_;
  struct Ready {
    RequestId id;
    Done done;
    TransportResult result;
  };
  std::vector<Ready> ready_;  // failed before reaching libcurl
  bool inCallback_ = false;   // inside a streamed request's head or chunk handler
};

}  // namespace corvexa::engine
