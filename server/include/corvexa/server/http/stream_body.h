// StreamBody: a response body produced over time, such as a stream of
// server-sent events, instead of text known when the handler returns.
//
// A handler that answers with a stream sets Response::stream. The HTTP layer
// writes the head with "Transfer-Encoding: chunked" and then calls start()
// with a StreamWriter. The body writes its chunks through the writer, from any
// thread and at any time, and ends the response with end(); each chunk goes
// out on its own, as soon as the ones before it have been written, so a
// reader sees every chunk when it is written. No thread is held while the
// stream is open: writes are asynchronous, and so is the watch that notices a
// client going away.
//
// When the client closes the connection, a write fails or the server stops,
// the HTTP layer calls cancel() once and completes every pending callback with
// false; later writes are dropped and their callbacks get false at once. The
// body must then stop producing and let go of the writer.
//
// Threads: start() and the callbacks of wait() run on a worker thread, so
// they may block (borrow a database connection, run queries). cancel() and
// the callbacks of write() and end() run on the connection's I/O thread: they
// must be quick and must not block (at most the commit or rollback of a
// transaction the body already holds, which must not wait for a worker).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace corvexa::server {

class StreamWriter {
 public:
  using Done = std::function<void(bool written)>;
  virtual ~StreamWriter() = default;

  // Queues `chunk` (not empty) to go out as one chunk. `done` (optional)
  // learns whether it was written to the socket.
  virtual void write(std::string chunk, Done done = {}) = 0;
  // Writes the last chunk and ends the response; the connection then serves
  // its next request or closes. `done` learns whether every chunk and the
  // end were written. Later writes are dropped.
  virtual void end(Done done = {}) = 0;
  // Calls `done` after `delay`: true when the stream is still open then,
  // false when it failed or ended first (`done` then runs at once).
  virtual void wait(std::chrono::milliseconds delay, Done done) = 0;
};

class StreamBody {
 public:
  virtual ~StreamBody() = default;
  // The head is written; the body may write now. The body may keep `writer`
  // until it has called end() or been cancelled.
  virtual void start(std::shared_ptr<StreamWriter> writer) = 0;
  // The stream failed before end() was written (see above). Called at most
  // once, never after a successful end().
  virtual void cancel() = 0;
};

}  // namespace corvexa::server
