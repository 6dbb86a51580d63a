#include "http_session.h"

#include <unistd.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_generator.hpp>
#include <boost/beast/http/chunk_encode.hpp>
#include <boost/beast/http/message_generator.hpp>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <utility>

#include "corvexa/server/http/compression.h"
#include "corvexa/server/http/envelope.h"

namespace corvexa::server::detail {
namespace {

// Bytes asked for while waiting for the first byte of a request.
constexpr std::size_t kFirstReadSize = 4096;
// Bytes asked for at a time while a body goes to a sink. Held only while
// such a body arrives (the buffer shrinks once it is whole); smaller reads
// made a 64 MiB upload markedly slower on loopback.
constexpr std::size_t kBodySinkReadSize = 1024 * 1024;
// After refusing a request whose body was not read, the rest of it is read and
// dropped for a short while before closing. Closing with unread data would
// make the kernel reset the connection, and the client could lose the answer.
constexpr std::chrono::milliseconds kLingerTime{2000};
constexpr uint64_t kLingerBytes = 64ull * 1024 * 1024;
// Bytes of a next request kept while long work runs; past this the
// connection is no longer watched (a client that sends that much is there).
constexpr std::size_t kWatchBytes = 64 * 1024;

// Whether a Transfer-Encoding field names only "chunked", the one transfer
// coding the server decodes. Other codings ("gzip, chunked") would reach the
// handler still encoded.
bool onlyChunked(std::string_view field) {
  auto trim = [](std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return v;
  };
  return equalsIgnoreCase(trim(field), "chunked");
}

// The size-limit errors belong to the same category, so callers test header_limit and body_limit
// first to answer 431 or 413 instead of 400. The two excluded codes mean that the client closed
// the connection.
bool isParseError(const beast::error_code& ec) {
  return ec.category() == http::make_error_code(http::error::bad_method).category() &&
         ec != http::error::end_of_stream && ec != http::error::partial_message;
}

bool hasNoBody(int status) {
  return (status >= 100 && status < 200) || status == 204 || status == 304;
}

// A window of an open file (the whole file, or the range a request asked
// for) as a Beast File: reads start at the window's first byte and end at
// its last, with pread so the descriptor's position does not matter.
class FileWindow {
 public:
  FileWindow() = default;
  FileWindow(int fd, uint64_t offset, uint64_t size) : fd_(fd), offset_(offset), size_(size) {}
  FileWindow(FileWindow&& o) noexcept
      : fd_(std::exchange(o.fd_, -1)), offset_(o.offset_), size_(o.size_), pos_(o.pos_) {}
  FileWindow& operator=(FileWindow&& o) noexcept {
    if (this != &o) {
      beast::error_code ignored;
      close(ignored);
      fd_ = std::exchange(o.fd_, -1);
      offset_ = o.offset_;
      size_ = o.size_;
      pos_ = o.pos_;
    }
    return *this;
  }
  ~FileWindow() {
    beast::error_code ignored;
    close(ignored);
  }

  bool is_open() const { return fd_ >= 0; }
  void close(beast::error_code& ec) {
    ec = {};
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  void open(char const*, beast::file_mode, beast::error_code& ec) {
    ec = beast::errc::make_error_code(beast::errc::operation_not_supported);
  }
  uint64_t size(beast::error_code& ec) const {
    ec = {};
    return size_;
  }
  uint64_t pos(beast::error_code& ec) const {
    ec = {};
    return pos_;
  }
  void seek(uint64_t offset, beast::error_code& ec) {
    ec = {};
    pos_ = offset;
  }
  std::size_t read(void* buffer, std::size_t n, beast::error_code& ec) {
    ec = {};
    if (pos_ >= size_) return 0;
    if (n > size_ - pos_) n = static_cast<std::size_t>(size_ - pos_);
    for (;;) {
      ssize_t got = ::pread(fd_, buffer, n, static_cast<off_t>(offset_ + pos_));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        ec = beast::error_code(errno, beast::system_category());
        return 0;
      }
      pos_ += static_cast<uint64_t>(got);
      return static_cast<std::size_t>(got);
    }
  }
  std::size_t write(void const*, std::size_t, beast::error_code& ec) {
    ec = beast::errc::make_error_code(beast::errc::operation_not_supported);
    return 0;
  }

 private:
  int fd_ = -1;
  uint64_t offset_ = 0;
  uint64_t size_ = 0;
  uint64_t pos_ = 0;
};

using FileWindowBody = http::basic_file_body<FileWindow>;

// insert adds rather than replaces, so repeated fields such as Set-Cookie stay separate.
// keep_alive comes last because what it writes to Connection depends on the version.
template <class Message>
void copyHead(Response& from, Message& to, unsigned version, bool keepAlive) {
  to.result(static_cast<unsigned>(from.status));
  to.version(version);
  for (const auto& [name, value] : from.headers.fields()) to.insert(name, value);
  to.keep_alive(keepAlive);
}

// Turns a handler's answer into the message put on the wire: the string or
// file body, or only the head for HEAD requests and body-less statuses.
http::message_generator toMessage(Response& res, bool head, unsigned version, bool keepAlive) {
  if (hasNoBody(res.status)) {
    http::response<http::empty_body> m;
    copyHead(res, m, version, keepAlive);
    return m;
  }
  if (head) {
    http::response<http::empty_body> m;
    copyHead(res, m, version, keepAlive);
    m.content_length(res.bodySize());
    return m;
  }
  if (res.file.isOpen()) {
    http::response<FileWindowBody> m;
    copyHead(res, m, version, keepAlive);
    FileWindow file(res.file.release(), res.fileOffset, res.fileSize);
    beast::error_code ec;
    m.body().reset(std::move(file), ec);
    if (!ec) {
      m.prepare_payload();
      return m;
    }
    res = envelopeError(500, "Internal error");
  }
  http::response<http::string_body> m;
  copyHead(res, m, version, keepAlive);
  m.body() = std::move(res.body);
  m.prepare_payload();
  return m;
}

// The writer a stream body is given: it forwards to the session while the
// session lives, and fails every request once it is gone.
class SessionStreamWriter : public StreamWriter {
 public:
  explicit SessionStreamWriter(std::weak_ptr<HttpSession> session) : session_(std::move(session)) {}

  void write(std::string chunk, Done done) override {
    if (auto s = session_.lock()) return s->streamWrite(std::move(chunk), std::move(done));
    if (done) done(false);
  }
  void end(Done done) override {
    if (auto s = session_.lock()) return s->streamEnd(std::move(done));
    if (done) done(false);
  }
  void wait(std::chrono::milliseconds delay, Done done) override {
    if (auto s = session_.lock()) return s->streamWait(delay, std::move(done));
    if (done) done(false);
  }

 private:
  std::weak_ptr<HttpSession> session_;
};

}  // namespace

bool SessionRegistry::add(const std::shared_ptr<HttpSession>& session) {
  std::lock_guard lock(mutex_);
  if (stopping_) return false;
  // Held weakly: a strong reference would keep a finished session alive, and its destructor is
  // what removes the entry.
  sessions_.emplace(session.get(), session);
  return true;
}

// Also runs for a session that add() refused; erasing an unknown key does nothing.
void SessionRegistry::remove(HttpSession* session) {
  std::lock_guard lock(mutex_);
  sessions_.erase(session);
  if (sessions_.empty()) empty_.notify_all();
}

void SessionRegistry::shutdownAll() {
  // Has to outlive the locked block: dropping what may be the last reference runs ~HttpSession,
  // which calls remove() and takes mutex_ again.
  std::vector<std::shared_ptr<HttpSession>> open;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (auto& [raw, weak] : sessions_) {
      // lock() gives null for a session whose destructor is already waiting in remove().
      if (auto session = weak.lock()) open.push_back(std::move(session));
    }
  }
  for (auto& session : open) session->shutdown();
}

std::size_t SessionRegistry::size() {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

bool SessionRegistry::waitUntilEmpty(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return empty_.wait_for(lock, timeout, [this] { return sessions_.empty(); });
}

HttpSession::HttpSession(tcp::socket&& socket, SessionContext& context)
    : stream_(std::move(socket)), context_(context) {}

HttpSession::~HttpSession() { context_.registry.remove(this); }

void HttpSession::run() {
  if (!context_.registry.add(shared_from_this())) return;  // closes on destruction
  asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->do_wait(); });
}

void HttpSession::shutdown() {
  asio::post(stream_.get_executor(), [self = shared_from_this()] {
    self->stopping_ = true;
    if (self->state_ == State::kIdle || self->state_ == State::kReading) self->stream_.close();
    if (self->state_ == State::kStreaming) self->stream_fail();
  });
}

void HttpSession::do_wait() {
  if (stopping_) return do_close();
  state_ = State::kIdle;
  if (buffer_.size() > 0) return do_read_header();  // the next request already arrived
  stream_.expires_after(context_.options.idleTimeout);
  stream_.async_read_some(buffer_.prepare(kFirstReadSize),
                          beast::bind_front_handler(&HttpSession::on_wait, shared_from_this()));
}

void HttpSession::on_wait(beast::error_code ec, std::size_t bytes) {
  if (ec) return fail(ec, "wait");
  buffer_.commit(bytes);
  do_read_header();
}

void HttpSession::do_read_header() {
  state_ = State::kReading;
  started_ = std::chrono::steady_clock::now();
  bodyRead_ = 0;
  method_.clear();
  target_.clear();
  head_ = false;
  version_ = 11;
  parser_.emplace();
  parser_->header_limit(context_.options.headerLimit);
  // The body limit depends on the route, known only once the head is read.
  parser_->body_limit(boost::none);
  stream_.expires_after(context_.options.readTimeout);
  http::async_read_header(
      stream_, buffer_, *parser_,
      beast::bind_front_handler(&HttpSession::on_read_header, shared_from_this()));
}

void HttpSession::on_read_header(beast::error_code ec, std::size_t) {
  if (ec == http::error::header_limit) return do_reject(431, "Request header too large");
  if (isParseError(ec)) return do_reject(400, "Malformed request");
  if (ec) return fail(ec, "read header");

  const auto& message = parser_->get();
  method_ = std::string(message.method_string());
  target_ = std::string(message.target());
  head_ = message.method() == http::verb::head;
  version_ = message.version();

  // Only one Transfer-Encoding field may be sent, naming only "chunked".
  int codings = 0;
  for (const auto& field : message) {
    if (field.name() != http::field::transfer_encoding) continue;
    if (++codings > 1 || !onlyChunked(field.value())) {
      return do_reject(501, "Transfer coding not supported");
    }
  }

  Request head = headOfRequest();
  uint64_t limit = context_.handler.bodyLimit(head);
  if (auto length = parser_->content_length(); length && *length > limit) {
    return do_reject(413, "Request body too large");
  }
  parser_->body_limit(limit);  // enforced as chunked bodies arrive
  bodyStarted_ = std::chrono::steady_clock::now();
  if (parser_->is_done()) return do_handle();
  // Read before a body sink takes the parser over: `message` belongs to it.
  const bool wantsContinue = equalsIgnoreCase(message[http::field::expect], "100-continue");
  if (auto sink = context_.handler.bodySink(head)) readBodyIntoSink(std::move(sink), limit);
  if (wantsContinue) return do_continue();
  do_read_body();
}

void HttpSession::do_continue() {
  // The completion handler holds the message because async_write only refers to it.
  auto res = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
  http::async_write(stream_, *res,
                    [self = shared_from_this(), res](beast::error_code ec, std::size_t bytes) {
                      self->on_continue(ec, bytes);
                    });
}

void HttpSession::on_continue(beast::error_code ec, std::size_t) {
  if (ec) return fail(ec, "write continue");
  do_read_body();
}

void HttpSession::readBodyIntoSink(std::shared_ptr<BodySink> sink, uint64_t limit) {
  sinkParser_.emplace(std::move(*parser_));
  parser_.reset();
  sinkParser_->body_limit(limit);
  sinkParser_->get().body() = std::move(sink);
  // Reads take as much as the buffer holds: a large buffer makes a large
  // body arrive in few reads and writes instead of many of a few KiB.
  buffer_.reserve(kBodySinkReadSize);
}

// The body is read a piece at a time, each piece with its own time-out, so
// a large body arriving steadily is never cut off, while one that stops or
// trickles is.
void HttpSession::do_read_body() {
  if (sinkParser_ && buffer_.size() > 0) {
    // Bytes of the body that came with the head.
    if (auto ec = parseSinkBody()) return on_read_body(ec, 0);
  }
  bool done = sinkParser_ ? sinkParser_->is_done() : parser_->is_done();
  if (done) return do_handle();
  stream_.expires_after(context_.options.readTimeout);
  if (sinkParser_) {
    // Beast reads at most 64 KiB at a time; a body going to a sink is read
    // in pieces as large as the buffer and handed to the parser here.
    return stream_.async_read_some(
        buffer_.prepare(kBodySinkReadSize),
        beast::bind_front_handler(&HttpSession::on_read_sink, shared_from_this()));
  }
  auto next = beast::bind_front_handler(&HttpSession::on_read_body, shared_from_this());
  http::async_read_some(stream_, buffer_, *parser_, std::move(next));
}

void HttpSession::on_read_sink(beast::error_code ec, std::size_t bytes) {
  buffer_.commit(bytes);
  if (ec == asio::error::eof) {
    sinkParser_->put_eof(ec);  // partial_message unless the body was whole
    if (!ec) ec = http::error::end_of_stream;
  }
  if (!ec) ec = parseSinkBody();
  on_read_body(ec, bytes);
}

beast::error_code HttpSession::parseSinkBody() {
  beast::error_code ec;
  while (buffer_.size() > 0 && !sinkParser_->is_done()) {
    std::size_t used = sinkParser_->put(buffer_.data(), ec);
    buffer_.consume(used);
    if (ec == http::error::need_more) return {};
    if (ec || used == 0) break;
  }
  return ec;
}

void HttpSession::on_read_body(beast::error_code ec, std::size_t bytes) {
  if (ec == http::error::body_limit) return do_reject(413, "Request body too large");
  // The only error a body sink gives: it could not take the bytes.
  if (sinkParser_ && ec == beast::errc::make_error_code(beast::errc::io_error)) {
    return do_reject(500, "Internal error");
  }
  if (isParseError(ec)) return do_reject(400, "Malformed request");
  if (ec) return fail(ec, "read body");
  bodyRead_ += bytes;
  const auto& options = context_.options;
  auto elapsed = std::chrono::steady_clock::now() - bodyStarted_;
  if (options.minBodyRate > 0 && elapsed >= options.bodyRateGrace) {
    double seconds = std::chrono::duration<double>(elapsed).count();
    if (static_cast<double>(bodyRead_) < seconds * options.minBodyRate) {
      return do_reject(408, "Request body too slow");
    }
  }
  do_read_body();
}

namespace {

template <class Parser>
Request headOf(const Parser& parser) {
  Request request;
  // After a 400 or 431 the head may be incomplete; the handler's reject() then gets an empty
  // Request.
  if (!parser.is_header_done()) return request;
  const auto& message = parser.get();
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  request.version = message.version();
  request.keepAlive = message.keep_alive();
  for (const auto& field : message) {
    request.headers.add(std::string(field.name_string()), std::string(field.value()));
  }
  return request;
}

}  // namespace

Request HttpSession::headOfRequest() const {
  if (sinkParser_) return headOf(*sinkParser_);
  if (parser_) return headOf(*parser_);
  return Request();
}

void HttpSession::do_handle() {
  state_ = State::kHandling;
  stream_.expires_never();
  Request request = headOfRequest();
  const bool isLong = context_.handler.longWork(request);
  if (isLong) {
    if (context_.longWork.fetch_add(1) >= context_.options.longWorkLimit) {
      context_.longWork.fetch_sub(1);
      return do_reject(503, "Server busy", "5");
    }
    gone_ = std::make_shared<std::atomic<bool>>(false);
    request.gone = gone_;
  }
  if (sinkParser_) {
    request.bodySink = std::move(sinkParser_->get().body());
    sinkParser_.reset();
    buffer_.shrink_to_fit();  // an idle connection keeps no large buffer
  } else {
    request.body = std::move(parser_->get().body());
    parser_.reset();
  }
  beast::error_code peerError;
  auto peer = stream_.socket().remote_endpoint(peerError);
  if (!peerError) request.remoteAddress = peer.address().to_string();

  // The guard keeps the I/O threads running while the worker holds the
  // request, so stopping the server waits for this answer.
  auto work = asio::make_work_guard(stream_.get_executor());
  auto& pool = isLong ? context_.longWorkers : context_.workers;
  asio::post(pool, [self = shared_from_this(), request = std::move(request), work = std::move(work),
                    isLong]() mutable {
    Response response;
    try {
      // Long work for a client that left while it waited is not started.
      response = request.clientGone() ? envelopeError(503, "Client gone")
                                      : self->context_.handler.handle(request);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "http: handler for %s failed: %s\n", self->method_.c_str(), e.what());
      response = envelopeError(500, "Internal error");
    } catch (...) {
      response = envelopeError(500, "Internal error");
    }
    response.close = response.close || !request.keepAlive;
    if (!request.clientGone()) compressResponse(request, response);
    if (isLong) self->context_.longWork.fetch_sub(1);
    asio::post(self->stream_.get_executor(), [self, response = std::move(response)]() mutable {
      self->on_handled(std::move(response));
    });
  });
  if (isLong) do_handle_watch();
}

void HttpSession::do_handle_watch() {
  watching_ = true;
  stream_.socket().async_read_some(
      buffer_.prepare(kFirstReadSize),
      beast::bind_front_handler(&HttpSession::on_handle_watch, shared_from_this()));
}

void HttpSession::on_handle_watch(beast::error_code ec, std::size_t bytes) {
  watching_ = false;
  if (!ec) {
    // The start of a next request: kept for do_wait().
    buffer_.commit(bytes);
    if (!handled_ && buffer_.size() < kWatchBytes) return do_handle_watch();
  } else if (ec != asio::error::operation_aborted) {
    // The end of the connection (or a reset): nobody waits for the answer.
    clientGone_ = true;
    if (gone_) gone_->store(true, std::memory_order_relaxed);
  }
  if (handled_) {
    Response response = std::move(*handled_);
    handled_.reset();
    deliver(std::move(response));
  }
}

void HttpSession::on_handled(Response response) {
  if (watching_) {
    // The watch ends first; its handler delivers the answer.
    handled_ = std::move(response);
    beast::error_code ignored;
    stream_.socket().cancel(ignored);
    return;
  }
  deliver(std::move(response));
}

void HttpSession::deliver(Response response) {
  gone_.reset();
  if (clientGone_) {
    context_.log.record(method_, target_, 499, 0, std::chrono::steady_clock::now() - started_);
    state_ = State::kClosing;
    beast::error_code ignored;
    stream_.socket().close(ignored);
    return;
  }
  do_write(std::move(response));
}

void HttpSession::do_write(Response response) {
  if (response.stream && !head_ && !hasNoBody(response.status)) {
    return do_stream_head(std::move(response));
  }
  state_ = State::kWriting;
  bool keepAlive = !response.close && !stopping_;
  status_ = response.status;
  bodyBytes_ = head_ || hasNoBody(response.status) ? 0 : response.bodySize();
  auto message = toMessage(response, head_, version_, keepAlive);
  stream_.expires_after(context_.options.writeTimeout);
  beast::async_write(
      stream_, std::move(message),
      beast::bind_front_handler(&HttpSession::on_write, shared_from_this(), keepAlive));
}

void HttpSession::on_write(bool keepAlive, beast::error_code ec, std::size_t) {
  // A failed write is logged too, with 0 bytes.
  context_.log.record(method_.empty() ? "-" : method_, target_.empty() ? "-" : target_, status_,
                      ec ? 0 : bodyBytes_, std::chrono::steady_clock::now() - started_);
  if (ec) return fail(ec, "write");
  // Tested before keepAlive: a refused request also has keepAlive false, and do_close would skip
  // draining its unread body.
  if (state_ == State::kClosing) return do_linger();
  if (!keepAlive) return do_close();
  do_wait();
}

void HttpSession::do_reject(int status, std::string message, const char* retryAfter) {
  Response response = context_.handler.reject(headOfRequest(), status, std::move(message));
  if (retryAfter) response.headers.set("Retry-After", retryAfter);
  response.close = true;
  parser_.reset();
  sinkParser_.reset();  // drops the sink and what it kept of the body
  do_write(std::move(response));
  state_ = State::kClosing;
}

void HttpSession::do_linger() {
  beast::error_code ec;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  if (ec) return;
  buffer_.clear();
  // Set once for the whole drain, so a client that keeps sending slowly is still dropped after two
  // seconds. The reads prepare space but never commit it, so the discarded bytes do not pile up in
  // the buffer.
  stream_.expires_after(kLingerTime);
  stream_.async_read_some(buffer_.prepare(16 * 1024),
                          beast::bind_front_handler(&HttpSession::on_linger, shared_from_this()));
}

void HttpSession::on_linger(beast::error_code ec, std::size_t bytes) {
  lingered_ += bytes;
  if (ec || lingered_ > kLingerBytes) return;  // closed on destruction
  stream_.async_read_some(buffer_.prepare(16 * 1024),
                          beast::bind_front_handler(&HttpSession::on_linger, shared_from_this()));
}

void HttpSession::do_close() {
  state_ = State::kClosing;
  beast::error_code ec;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  // The socket closes when the last handler holding this session returns.
}

// ---- streams ----

void HttpSession::do_stream_head(Response response) {
  state_ = State::kStreaming;
  status_ = response.status;
  bodyBytes_ = 0;
  streamBody_ = std::move(response.stream);
  // A stream ends its connection: the watch for the client leaving reads the
  // socket, which the next request would need.
  streamHead_ = std::make_shared<http::response<http::empty_body>>();
  copyHead(response, *streamHead_, version_, false);
  streamHead_->chunked(true);
  streamSerializer_ = std::make_shared<http::response_serializer<http::empty_body>>(*streamHead_);
  stream_.expires_after(context_.options.writeTimeout);
  http::async_write_header(
      stream_, *streamSerializer_,
      beast::bind_front_handler(&HttpSession::on_stream_head, shared_from_this()));
}

void HttpSession::on_stream_head(beast::error_code ec, std::size_t) {
  streamSerializer_.reset();
  streamHead_.reset();
  if (ec) {
    fail(ec, "write stream head");
    return stream_fail();
  }
  if (streamOver_) return;  // cancelled by a shutdown meanwhile
  stream_.expires_never();
  streamStarted_ = true;
  do_stream_watch();
  // The body starts on a worker, so it may do blocking work before it writes.
  asio::post(context_.workers,
             [body = streamBody_, writer = std::make_shared<SessionStreamWriter>(
                                      weak_from_this())]() mutable { body->start(writer); });
  do_stream_next();
}

void HttpSession::streamWrite(std::string chunk, StreamWriter::Done done) {
  asio::post(stream_.get_executor(), [self = shared_from_this(), chunk = std::move(chunk),
                                      done = std::move(done)]() mutable {
    if (self->streamOver_ || self->streamEnding_ || chunk.empty()) {
      if (done) done(false);
      return;
    }
    self->streamQueue_.push_back(StreamChunk{std::move(chunk), false, std::move(done)});
    self->do_stream_next();
  });
}

void HttpSession::streamEnd(StreamWriter::Done done) {
  asio::post(stream_.get_executor(), [self = shared_from_this(), done = std::move(done)]() mutable {
    if (self->streamOver_ || self->streamEnding_) {
      if (done) done(false);
      return;
    }
    self->streamEnding_ = true;
    self->streamQueue_.push_back(StreamChunk{std::string(), true, std::move(done)});
    self->do_stream_next();
  });
}

void HttpSession::streamWait(std::chrono::milliseconds delay, StreamWriter::Done done) {
  asio::post(
      stream_.get_executor(), [self = shared_from_this(), delay, done = std::move(done)]() mutable {
        if (self->streamOver_) {
          if (done) done(false);
          return;
        }
        auto timer = std::make_shared<asio::steady_timer>(self->stream_.get_executor(), delay);
        self->streamWaits_.emplace_back(timer, std::move(done));
        timer->async_wait([self, timer](beast::error_code) {
          if (self->streamOver_) return;  // stream_fail() answered it
          for (auto it = self->streamWaits_.begin(); it != self->streamWaits_.end(); ++it) {
            if (it->first != timer) continue;
            StreamWriter::Done done = std::move(it->second);
            self->streamWaits_.erase(it);
            // Waiting is for work that may block, so the rest runs on a worker.
            if (done) asio::post(self->context_.workers, [done = std::move(done)] { done(true); });
            return;
          }
        });
      });
}

void HttpSession::do_stream_next() {
  if (!streamStarted_ || streamWriting_ || streamOver_ || streamQueue_.empty()) return;
  streamWriting_ = true;
  stream_.expires_after(context_.options.writeTimeout);
  auto next = beast::bind_front_handler(&HttpSession::on_stream_chunk, shared_from_this());
  StreamChunk& chunk = streamQueue_.front();
  if (chunk.last) return asio::async_write(stream_, http::make_chunk_last(), std::move(next));
  asio::async_write(stream_, http::make_chunk(asio::buffer(chunk.data)), std::move(next));
}

void HttpSession::on_stream_chunk(beast::error_code ec, std::size_t) {
  streamWriting_ = false;
  // The chunk stayed queued while the socket wrote from it.
  StreamChunk chunk = std::move(streamQueue_.front());
  streamQueue_.pop_front();
  if (ec) {
    fail(ec, "write stream");
    stream_fail();
    if (chunk.done) chunk.done(false);
    return;
  }
  bodyBytes_ += chunk.data.size();
  if (streamQueue_.empty()) stream_.expires_never();
  if (!chunk.last) {
    if (chunk.done) chunk.done(true);
    return do_stream_next();
  }
  streamOver_ = true;
  streamBody_.reset();
  stream_end_waits();
  context_.log.record(method_, target_, status_, bodyBytes_,
                      std::chrono::steady_clock::now() - started_);
  if (chunk.done) chunk.done(true);
  do_close();
  // Ends the watch, so nothing holds the session once the client has the
  // end; the socket closes with it.
  beast::error_code ignored;
  stream_.socket().cancel(ignored);
}

void HttpSession::stream_end_waits() {
  for (auto& [timer, done] : streamWaits_) {
    timer->cancel();
    if (done) asio::post(context_.workers, [done = std::move(done)] { done(false); });
  }
  streamWaits_.clear();
}

void HttpSession::do_stream_watch() {
  stream_.socket().async_read_some(
      asio::buffer(streamWatchBuffer_),
      beast::bind_front_handler(&HttpSession::on_stream_watch, shared_from_this()));
}

void HttpSession::on_stream_watch(beast::error_code ec, std::size_t) {
  if (streamOver_) return;
  // Bytes sent during a stream belong to no request this connection will
  // answer; only the end of the connection matters.
  if (!ec) return do_stream_watch();
  stream_fail();
}

void HttpSession::stream_fail() {
  if (streamOver_) return;
  streamOver_ = true;
  state_ = State::kClosing;
  context_.log.record(method_, target_, status_, bodyBytes_,
                      std::chrono::steady_clock::now() - started_);
  // A chunk the socket is writing from stays queued until its write
  // completes; the others fail now.
  std::deque<StreamChunk> pending;
  while (streamQueue_.size() > (streamWriting_ ? 1u : 0u)) {
    pending.push_front(std::move(streamQueue_.back()));
    streamQueue_.pop_back();
  }
  stream_end_waits();
  if (auto body = std::move(streamBody_)) body->cancel();
  for (auto& chunk : pending) {
    if (chunk.done) chunk.done(false);
  }
  beast::error_code ignored;
  stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
  stream_.socket().close(ignored);
}

// Closes nothing itself: callers return without starting another operation, and the session goes
// away with its last reference.
void HttpSession::fail(beast::error_code ec, const char* what) {
  // Clients leaving, time-outs and shutdown are the normal end of a
  // connection, not faults.
  if (ec == asio::error::operation_aborted || ec == beast::error::timeout ||
      ec == http::error::end_of_stream || ec == http::error::partial_message ||
      ec == asio::error::eof || ec == asio::error::connection_reset ||
      ec == asio::error::broken_pipe || ec == asio::error::not_connected ||
      ec == asio::error::bad_descriptor) {
    return;
  }
  std::fprintf(stderr, "http: %s: %s\n", what, ec.message().c_str());
}

}  // namespace corvexa::server::detail
