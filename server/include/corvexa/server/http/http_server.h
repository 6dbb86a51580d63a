// HttpServer: the HTTP/1.1 listener. Accepts connections on two I/O threads,
// reads requests with size limits and time-outs, hands each whole request to
// a RequestHandler on a worker pool (so slow handlers never stall the I/O
// threads), writes the answer, and keeps the connection alive when the client
// asks for it. Every answered request gets an access-log line.
//
// Long work (RequestHandler::longWork, such as the read of a whole mind) runs
// on a second, bounded pool of its own, so ordinary requests never queue
// behind it; while it runs the connection is watched, and a client that
// leaves has its request marked (Request::clientGone) and its answer dropped.
//
// start() and stop() are called from one controlling thread; the object is
// otherwise driven by its own threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "corvexa/model/status.h"
#include "corvexa/server/http/access_log.h"
#include "corvexa/server/http/request_handler.h"

namespace corvexa::server {

struct HttpServerOptions {
  std::string host = "127.0.0.1";
  uint16_t port = 8080;  // 0 picks any free port; see HttpServer::port()
  int ioThreads = 2;
  int workerThreads = 4;
  // The pool for long work, and how many long requests may wait for it or
  // run at once; more are refused with 503 and "Retry-After".
  int longWorkerThreads = 2;
  std::size_t longWorkLimit = 256;
  // The most connections open at once; one more is answered 503 and closed.
  std::size_t maxConnections = 1024;
  // How long a connection may wait for the first byte of its next request.
  std::chrono::milliseconds idleTimeout{60'000};
  // How long a request head may take to arrive whole, from its first byte,
  // and how long a body may go without a byte arriving.
  std::chrono::milliseconds readTimeout{30'000};
  // The slowest body accepted, in bytes per second on average, measured
  // once the body has been arriving for `bodyRateGrace`; slower ones are
  // answered 408. 0: no minimum.
  uint32_t minBodyRate = 1024;
  std::chrono::milliseconds bodyRateGrace{10'000};
  // How long writing one answer may take.
  std::chrono::milliseconds writeTimeout{120'000};
  // How long stop() waits for answers in progress before cutting them off.
  std::chrono::milliseconds shutdownGrace{10'000};
  // The largest request head (request line and header fields).
  uint32_t headerLimit = 8 * 1024;
};

class HttpServer {
 public:
  // `handler` and `log` must outlive the server.
  HttpServer(HttpServerOptions options, RequestHandler& handler, AccessLog& log);
  ~HttpServer();  // stops the server if it is running
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds, listens and starts the threads. On success the server is accepting
  // connections when this returns. Fails with kInvalidArgument for a host that
  // is not an IP address, kIoError when the address cannot be bound.
  Status start();

  // The bound port (the real one when 0 was asked for); 0 before start().
  uint16_t port() const;

  // Stops accepting, closes idle connections, lets answers in progress finish
  // (up to the shutdown grace), then joins every thread. Idempotent.
  void stop();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvexa::server
