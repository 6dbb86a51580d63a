#include "corvexa/server/http/http_server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <cstdio>
#include <thread>
#include <vector>

#include "http_session.h"

namespace corvexa::server {

using detail::asio::ip::tcp;
namespace asio = detail::asio;
namespace beast = detail::beast;

class HttpServer::Impl {
 public:
  Impl(HttpServerOptions options, RequestHandler& handler, AccessLog& log)
      : options_(std::move(options)),
        workers_(static_cast<std::size_t>(std::max(1, options_.workerThreads))),
        context_{options_, handler, log, workers_, registry_},
        acceptor_(asio::make_strand(ioc_)) {}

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
    port_ = acceptor_.local_endpoint(ec).port();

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
    });
    registry_.shutdownAll();
    work_.reset();
    // Answers in progress finish on their own; a handler that hangs past the
    // grace period is cut off so the process can still exit.
    if (!registry_.waitUntilEmpty(options_.shutdownGrace)) ioc_.stop();
    for (auto& t : threads_) t.join();
    threads_.clear();
    workers_.join();
  }

 private:
  void do_accept() {
    acceptor_.async_accept(
        asio::make_strand(ioc_),
        [this](beast::error_code ec, tcp::socket socket) { on_accept(ec, std::move(socket)); });
  }

  void on_accept(beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (ec) {
      // Out of descriptors or a connection reset before it was accepted:
      // keep accepting others.
      std::fprintf(stderr, "http: accept: %s\n", ec.message().c_str());
    } else {
      beast::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      std::make_shared<detail::HttpSession>(std::move(socket), context_)->run();
    }
    do_accept();
  }

  // Declared so that everything a session refers to outlives the io_context:
  // sessions still queued there are destroyed with it.
  HttpServerOptions options_;
  detail::SessionRegistry registry_;
  asio::thread_pool workers_;
  detail::SessionContext context_;
  asio::io_context ioc_{std::max(1, options_.ioThreads)};
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(ioc_);
  tcp::acceptor acceptor_;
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
