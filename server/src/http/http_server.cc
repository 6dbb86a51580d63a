#include "corvexa/server/http/http_server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <cstdio>
#include <thread>
#include <vector>

#include "http_session.h"

namespace corvexa::server {

using detail::asio::ip::tcp;
namespace asio = detail::asio;
namespace beast = detail::beast;

namespace {

// After a failed accept (out of descriptors, most often) the listener waits
// before trying again, longer each time up to the last step, so a full
// descriptor table does not turn the accept loop into a spin.
constexpr std::chrono::milliseconds kFirstAcceptPause{10};
constexpr std::chrono::milliseconds kLastAcceptPause{1000};
// Accept failures are logged at most once in this period, with a count of
// those not logged.
constexpr std::chrono::seconds kAcceptLogPeriod{5};

// The answer to a connection over the cap, written straight to the socket.
constexpr std::string_view kBusyAnswer =
    "HTTP/1.1 503 Service Unavailable\r\n"
    "Content-Type: application/json\r\n"
    "Retry-After: 5\r\n"
    "Connection: close\r\n"
    "Content-Length: 46\r\n"
    "\r\n"
    R"({"msg":["Server busy"],"err":true,"data":null})";

}  // namespace

class HttpServer::Impl {
 public:
  Impl(HttpServerOptions options, RequestHandler& handler, AccessLog& log)
      : options_(std::move(options)),
        workers_(static_cast<std::size_t>(std::max(1, options_.workerThreads))),
        longWorkers_(static_cast<std::size_t>(std::max(1, options_.longWorkerThreads))),
        context_{options_, handler, log, workers_, registry_, longWorkers_, longWork_},
        acceptor_(asio::make_strand(ioc_)),
        acceptPause_(acceptor_.get_executor()) {}

  ~Impl() { stop(); }

  Status start() {
    boost::system::error_code ec;
    auto address = asio::ip::make_address(options_.host, ec);
    if (ec) return Status::invalidArgument("not an IP address: " + options_.host);
    tcp::endpoint endpoint(address, options_.port);
    std::string where = options_.host + ":" + std::to_string(options_.port);

    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      acceptor_.close(ec);
      return Status::ioError("cannot listen on " + where + ": " + ec.message());
    }
    // The socket is asked because port 0 in the options lets the system choose a free port.
    port_ = acceptor_.local_endpoint(ec).port();

    // Queued before any I/O thread runs, so nothing else can touch the acceptor yet.
    do_accept();
    running_ = true;
    for (int i = 0; i < std::max(1, options_.ioThreads); ++i) {
      threads_.emplace_back([this] { ioc_.run(); });
    }
    return Status::ok();
  }

  uint16_t port() const { return port_; }

  void stop() {
    if (!running_) return;
    running_ = false;
    asio::post(acceptor_.get_executor(), [this] {
      boost::system::error_code ec;
      acceptor_.close(ec);
      acceptPause_.cancel();
    });
    registry_.shutdownAll();
    work_.reset();
    // Answers in progress finish on their own; a handler that hangs past the
    // grace period is cut off so the process can still exit.
    if (!registry_.waitUntilEmpty(options_.shutdownGrace)) ioc_.stop();
    for (auto& t : threads_) t.join();
    threads_.clear();
    workers_.join();
    longWorkers_.join();
  }

 private:
  void do_accept() {
    // Each socket gets a strand of its own: one session's steps never overlap, while different
    // sessions run in parallel.
    acceptor_.async_accept(
        asio::make_strand(ioc_),
        [this](beast::error_code ec, tcp::socket socket) { on_accept(ec, std::move(socket)); });
  }

  void on_accept(beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (ec) return pause_accepting(ec);
    acceptPauseLength_ = std::chrono::milliseconds(0);
    if (registry_.size() >= options_.maxConnections) {
      refuse(socket);
    } else {
      beast::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      std::make_shared<detail::HttpSession>(std::move(socket), context_)->run();
    }
    do_accept();
  }

  // Out of descriptors or a connection reset before it was accepted: logs
  // it (rarely), waits, and goes on accepting.
  void pause_accepting(const beast::error_code& ec) {
    auto now = std::chrono::steady_clock::now();
    if (now - lastAcceptLog_ >= kAcceptLogPeriod) {
      if (unloggedAcceptErrors_ > 0) {
        std::fprintf(stderr, "http: accept: %s (and %zu more failures not shown)\n",
                     ec.message().c_str(), unloggedAcceptErrors_);
      } else {
        std::fprintf(stderr, "http: accept: %s\n", ec.message().c_str());
      }
      lastAcceptLog_ = now;
      unloggedAcceptErrors_ = 0;
    } else {
      ++unloggedAcceptErrors_;
    }
    acceptPauseLength_ =
        std::min(kLastAcceptPause, std::max(kFirstAcceptPause, 2 * acceptPauseLength_));
    acceptPause_.expires_after(acceptPauseLength_);
    acceptPause_.async_wait([this](beast::error_code waited) {
      if (waited || !acceptor_.is_open()) return;
      do_accept();
    });
  }

  // A connection over the cap gets a short answer, written without
  // waiting (it fits any socket's empty send buffer), and is closed.
  static void refuse(tcp::socket& socket) {
    beast::error_code ignored;
    socket.non_blocking(true, ignored);
    socket.write_some(asio::buffer(kBusyAnswer.data(), kBusyAnswer.size()), ignored);
    socket.shutdown(tcp::socket::shutdown_send, ignored);
    socket.close(ignored);
  }

  // Declared so that everything a session refers to outlives the io_context:
  // sessions still queued there are destroyed with it.
  HttpServerOptions options_;
  detail::SessionRegistry registry_;
  asio::thread_pool workers_;
  asio::thread_pool longWorkers_;
  std::atomic<std::size_t> longWork_{0};
  detail::SessionContext context_;
  asio::io_context ioc_{std::max(1, options_.ioThreads)};
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(ioc_);
  tcp::acceptor acceptor_;
  asio::steady_timer acceptPause_;
  std::chrono::milliseconds acceptPauseLength_{0};
  std::chrono::steady_clock::time_point lastAcceptLog_{};
  std::size_t unloggedAcceptErrors_ = 0;
  std::vector<std::thread> threads_;
  uint16_t port_ = 0;
  bool running_ = false;
};

HttpServer::HttpServer(HttpServerOptions options, RequestHandler& handler, AccessLog& log)
    : impl_(std::make_unique<Impl>(std::move(options), handler, log)) {}

HttpServer::~HttpServer() = default;

Status HttpServer::start() { return impl_->start(); }

uint16_t HttpServer::port() const { return impl_->port(); }

void HttpServer::stop() { impl_->stop(); }

}  // namespace corvexa::server
