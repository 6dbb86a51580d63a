// HttpSession: one client connection, from accept to close.
//
// A session reads one request at a time: it waits for the first byte (idle
// time-out), reads the head (read time-out), asks the handler for this
// request's body limit, reads the body (no byte for the read time-out, or
// slower than the minimum rate, ends it), hands the whole request to the
// worker pool, or to the pool for long work, writes the answer (write
// time-out) and starts again when the connection is kept alive. Only one
// request is in flight per connection, so the queue of answers is bounded by
// construction.
//
// While long work runs, a read on the socket watches for the client leaving
// (bytes of a next request are kept for it); once it has left, the request
// is marked gone and its answer dropped.
//
// An answer whose body is a stream (Response::stream) is written as a chunked
// response: the head, then each chunk the body writes, then the last chunk,
// after which the connection closes. While the stream is open a read on the
// socket watches for the client leaving, so a closed connection cancels the
// body at once instead of at its next write.
//
// Every step runs on the session's strand; shutdown() and the stream writer
// are what other threads may call.
#pragma once

#include <array>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "corvexa/server/http/access_log.h"
#include "corvexa/server/http/body_sink.h"
#include "corvexa/server/http/http_server.h"
#include "corvexa/server/http/request_handler.h"
#include "corvexa/server/http/stream_body.h"

namespace corvexa::server::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

class HttpSession;

// A request body (Beast's Body, reading side only) handed to a BodySink as
// the parser reads it: nothing of it is kept here.
struct SinkBody {
  using value_type = std::shared_ptr<BodySink>;

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(http::header<isRequest, Fields>&, value_type& sink) : sink_(sink) {}

    void init(const boost::optional<std::uint64_t>&, beast::error_code& ec) {
      ec = sink_ ? beast::error_code() : beast::errc::make_error_code(beast::errc::io_error);
    }
    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, beast::error_code& ec) {
      ec = {};
      std::size_t taken = 0;
      for (auto b : beast::buffers_range_ref(buffers)) {
        if (!sink_->write(std::string_view(static_cast<const char*>(b.data()), b.size()))) {
          ec = beast::errc::make_error_code(beast::errc::io_error);
          return taken;
        }
        taken += b.size();
      }
      return taken;
    }
    void finish(beast::error_code& ec) {
      ec = {};
      sink_->finish();
    }

   private:
    value_type& sink_;
  };
};

// The open sessions, so that stopping the server can reach each of them and
// wait until they are gone. Thread-safe.
class SessionRegistry {
 public:
  // Registers `session`; false when the server is stopping and the session
  // must close at once.
  bool add(const std::shared_ptr<HttpSession>& session);
  void remove(HttpSession* session);
  // Refuses new sessions and asks every open one to finish.
  void shutdownAll();
  // Waits until no session is open; false when `timeout` passed first.
  bool waitUntilEmpty(std::chrono::milliseconds timeout);
  // How many sessions are open.
  std::size_t size();

 private:
  std::mutex mutex_;
  std::condition_variable empty_;
  std::unordered_map<HttpSession*, std::weak_ptr<HttpSession>> sessions_;
  bool stopping_ = false;
};

// What every session shares with the server that owns it; outlives them all.
struct SessionContext {
  const HttpServerOptions& options;
  RequestHandler& handler;
  AccessLog& log;
  asio::thread_pool& workers;
  SessionRegistry& registry;
  // Long work and how many such requests are queued or running.
  asio::thread_pool& longWorkers;
  std::atomic<std::size_t>& longWork;
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket&& socket, SessionContext& context);
  ~HttpSession();

  void run();
  // Closes the connection if it is between requests or still reading one,
  // and cancels a stream in progress; otherwise lets the answer in progress
  // finish and closes after it. Thread-safe.
  void shutdown();

  // The stream writer's requests, run on the strand (stream_body.h).
  void streamWrite(std::string chunk, StreamWriter::Done done);
  void streamEnd(StreamWriter::Done done);
  void streamWait(std::chrono::milliseconds delay, StreamWriter::Done done);

 private:
  enum class State { kIdle, kReading, kHandling, kWriting, kStreaming, kClosing };

  // One queued write of a stream: a chunk, or the last chunk when `last`.
  struct StreamChunk {
    std::string data;
    bool last = false;
    StreamWriter::Done done;
  };

  void do_wait();
  void on_wait(beast::error_code ec, std::size_t bytes);
  void do_read_header();
  void on_read_header(beast::error_code ec, std::size_t bytes);
  void do_continue();
  void on_continue(beast::error_code ec, std::size_t bytes);
  void do_read_body();
  void on_read_body(beast::error_code ec, std::size_t bytes);
  void on_read_sink(beast::error_code ec, std::size_t bytes);
  // Gives the buffered bytes to the sink's parser; an error of the body.
  beast::error_code parseSinkBody();
  void do_handle();
  void on_handled(Response response);
  // The watch over the connection while long work runs.
  void do_handle_watch();
  void on_handle_watch(beast::error_code ec, std::size_t bytes);
  void deliver(Response response);
  void do_write(Response response);
  void on_write(bool keepAlive, beast::error_code ec, std::size_t bytes);
  void do_reject(int status, std::string message, const char* retryAfter = nullptr);
  void do_linger();
  void on_linger(beast::error_code ec, std::size_t bytes);
  void do_close();
  void fail(beast::error_code ec, const char* what);

  // Streams: the head, the queue of chunks, the watch for the client
  // leaving, the end, and the one way a stream fails.
  void do_stream_head(Response response);
  void on_stream_head(beast::error_code ec, std::size_t bytes);
  void do_stream_next();
  void on_stream_chunk(beast::error_code ec, std::size_t bytes);
  void do_stream_watch();
  void on_stream_watch(beast::error_code ec, std::size_t bytes);
  void stream_fail();
  // Answers every pending wait with false (on a worker).
  void stream_end_waits();

  // The request head read so far, as the handler sees it (no body).
  Request headOfRequest() const;
  // Moves the parser over to a body written into `sink` as it arrives.
  void readBodyIntoSink(std::shared_ptr<BodySink> sink, uint64_t limit);

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  // Instead of parser_ once the head is read, for a route that takes its
  // body as it arrives; the parser's body is the sink (SinkBody).
  std::optional<http::request_parser<SinkBody>> sinkParser_;
  SessionContext& context_;
  State state_ = State::kIdle;
  bool stopping_ = false;

  // The request being answered, for the access log.
  std::string method_;
  std::string target_;
  bool head_ = false;
  unsigned version_ = 11;
  int status_ = 0;
  uint64_t bodyBytes_ = 0;
  std::chrono::steady_clock::time_point started_;
  uint64_t lingered_ = 0;
  // The body's progress, for its minimum rate.
  uint64_t bodyRead_ = 0;
  std::chrono::steady_clock::time_point bodyStarted_;

  // Long work in progress: the flag its request sees, whether the watch
  // read is pending, and the answer waiting for the watch to end.
  std::shared_ptr<std::atomic<bool>> gone_;
  bool watching_ = false;
  bool clientGone_ = false;
  std::optional<Response> handled_;

  // The stream being written, when the answer is one.
  std::shared_ptr<StreamBody> streamBody_;
  std::shared_ptr<http::response<http::empty_body>> streamHead_;
  std::shared_ptr<http::response_serializer<http::empty_body>> streamSerializer_;
  std::deque<StreamChunk> streamQueue_;
  std::vector<std::pair<std::shared_ptr<asio::steady_timer>, StreamWriter::Done>> streamWaits_;
  std::array<char, 512> streamWatchBuffer_{};
  bool streamStarted_ = false;  // the head is written
  bool streamWriting_ = false;  // a chunk write is in flight
  bool streamEnding_ = false;   // end() was asked for
  bool streamOver_ = false;     // ended or failed
};

}  // namespace corvexa::server::detail
