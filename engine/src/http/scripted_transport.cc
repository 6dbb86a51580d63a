/*
 * Plays the network's part from a script: it records each request as an exchange, to be answered
 * by index, either whole or, for a stream, as head, chunks and end. A responder, if set, is asked
 * at once, but its answer arrives through the scheduler. Finished exchanges are marked and not
 * removed here, so indexes stay valid, and the answered and aborted flags prevent a second answer.
 * An index beyond the list throws.
 */
#include "corvexa/engine/http/scripted_transport.h"

namespace corvexa::engine {

HttpTransport::RequestId ScriptedTransport::send(HttpRequest request, Progress progress,
                                                 Done done) {
  RequestId id = nextId_++;
  Exchange e;
  e.id = id;
  e.request = std::move(request);
  e.progress = std::move(progress);
  e.done = std::move(done);
  exchanges_.push_back(std::move(e));
  if (responder_) {
    // The later turn finds the exchange by index, because requests sent meanwhile may move the
    // list's elements.
    size_t index = exchanges_.size() - 1;
    auto answer = responder_(exchanges_.back().request);
    if (answer) {
      // Never inside send(): the caller's callbacks run on a later turn.
      scheduler_.setTimeout(
          [this, index, a = std::move(*answer)]() mutable { this->answer(index, std::move(a)); },
          0);
    }
  }
  return id;
}

HttpTransport::RequestId ScriptedTransport::stream(HttpRequest request, StreamHandlers handlers) {
  RequestId id = nextId_++;
  Exchange e;
  e.id = id;
  e.request = std::move(request);
  e.streaming = true;
  e.handlers = std::move(handlers);
  exchanges_.push_back(std::move(e));
  if (responder_) {
    size_t index = exchanges_.size() - 1;
    auto answer = responder_(exchanges_.back().request);
    // Without an answer from the responder the exchange stays pending, to be answered by hand.
    if (answer) {
      scheduler_.setTimeout(
          [this, index, a = std::move(*answer)]() mutable { this->answer(index, std::move(a)); },
          0);
    }
  }
  return id;
}

// Succeeds once per stream and returns false for a plain, finished or aborted exchange.
bool ScriptedTransport::streamHead(size_t index, int status, HttpHeaders headers) {
  Exchange& e = exchanges_.at(index);
  if (!e.streaming || e.answered || e.aborted || e.headSent) return false;
  e.headSent = true;
  e.status = status;
  if (e.handlers.head) e.handlers.head(status, headers);
  return true;
}

bool ScriptedTransport::streamChunk(size_t index, std::string_view bytes) {
  Exchange& e = exchanges_.at(index);
  if (!e.streaming || e.answered || e.aborted) return false;
  // A chunk sent before any head brings its own, with status 200.
  if (!e.headSent) streamHead(index, 200);
  // The head's handler may have aborted it.
  Exchange& again = exchanges_.at(index);
  if (again.answered || again.aborted) return false;
  if (again.handlers.chunk) again.handlers.chunk(bytes);
  return true;
}

bool ScriptedTransport::streamEnd(size_t index) {
  Exchange& e = exchanges_.at(index);
  if (!e.streaming || e.answered || e.aborted) return false;
  if (!e.headSent) streamHead(index, 200);
  // Looked up again, since the head's handler may have started a request and so moved the
  // elements.
  Exchange& again = exchanges_.at(index);
  if (again.answered || again.aborted) return false;
  // Marked and emptied before done runs, so a callback that tries to end the same stream again
  // gets false.
  again.answered = true;
  Done done = std::move(again.handlers.done);
  // The body is empty because the chunks have already been delivered; the status is the head's.
  if (done) done(response(again.status, ""));
  return true;
}

// Needs no head first, so done may be the only handler that hears of the stream.
bool ScriptedTransport::streamFail(size_t index, std::string message) {
  Exchange& e = exchanges_.at(index);
  if (!e.streaming || e.answered || e.aborted) return false;
  e.answered = true;
  Done done = std::move(e.handlers.done);
  if (done) done(noResponse(std::move(message)));
  return true;
}

// Sets a flag and calls nobody. An exchange already answered stays as it is.
void ScriptedTransport::abort(RequestId id) {
  for (auto& e : exchanges_) {
    if (e.id == id && !e.answered) e.aborted = true;
  }
}

size_t ScriptedTransport::pendingCount() const {
  size_t n = 0;
  for (const auto& e : exchanges_) n += (!e.answered && !e.aborted);
  return n;
}

// Plays a whole answer for either kind of exchange. For a stream, status 200 with the body "ab"
// becomes a head, one chunk and the end, and an empty body leaves out the chunk. Returns false if
// the head had already gone out or a handler aborts on the way.
bool ScriptedTransport::answer(size_t index, TransportResult result) {
  Exchange& e = exchanges_.at(index);
  if (e.answered || e.aborted) return false;
  if (e.streaming) {
    if (result.kind != TransportResult::Kind::kResponse) {
      return streamFail(index, std::move(result.message));
    }
    if (!streamHead(index, result.response.status, std::move(result.response.headers)))
      return false;
    if (!result.response.body.empty() && !streamChunk(index, result.response.body)) return false;
    return streamEnd(index);
  }
  e.answered = true;
  Done done = std::move(e.done);
  done(std::move(result));
  return true;
}

bool ScriptedTransport::respond(size_t index, int status, std::string body, HttpHeaders headers) {
  return answer(index, response(status, std::move(body), std::move(headers)));
}

bool ScriptedTransport::failNoResponse(size_t index, std::string message) {
  return answer(index, noResponse(std::move(message)));
}

// May be called repeatedly before the answer; afterwards, or after an abort, it does nothing.
void ScriptedTransport::progress(size_t index, int64_t sent, int64_t total) {
  Exchange& e = exchanges_.at(index);
  if (!e.answered && !e.aborted && e.progress) e.progress(sent, total);
}

TransportResult ScriptedTransport::response(int status, std::string body, HttpHeaders headers) {
  TransportResult r;
  r.kind = TransportResult::Kind::kResponse;
  r.response.status = status;
  r.response.body = std::move(body);
  r.response.headers = std::move(headers);
  return r;
}

TransportResult ScriptedTransport::noResponse(std::string message) {
  TransportResult r;
  r.kind = TransportResult::Kind::kNoResponse;
  r.message = std::move(message);
  return r;
}

}  // namespace corvexa::engine
