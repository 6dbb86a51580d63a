// ScriptedTransport: an HttpTransport for tests. Every request is recorded;
// the test answers it, fails it or reports progress when it chooses, or
// installs a responder that answers on the next turn of the scheduler.
//
// Single-threaded; the scheduler must outlive it.
#pragma once

#include <deque>
#include <functional>
#include <optional>

#include "corvexa/engine/http/http_transport.h"
#include "corvexa/engine/platform/scheduler.h"

namespace corvexa::engine {

class ScriptedTransport : public HttpTransport {
 public:
  struct Exchange {
    RequestId id = 0;
    HttpRequest request;
    Progress progress;
    Done done;
    bool answered = false;
    bool aborted = false;
    // A streamed request (stream()): its handlers, and whether the head went.
    bool streaming = false;
    StreamHandlers handlers;
    bool headSent = false;
    int status = 0;
  };
  // Gives the answer to a request, or nullopt to leave it pending.
  using Responder = std::function<std::optional<TransportResult>(const HttpRequest&)>;

  explicit ScriptedTransport(Scheduler& scheduler) : scheduler_(scheduler) {}

  RequestId send(HttpRequest request, Progress progress, Done done) override;
  RequestId stream(HttpRequest request, StreamHandlers handlers) override;
  void abort(RequestId id) override;

  // Answers requests automatically from now on (on the next turn).
  void setResponder(Responder responder) { responder_ = std::move(responder); }

  // Every request sent so far, oldest first.
  const std::deque<Exchange>& exchanges() const { return exchanges_; }
  size_t size() const { return exchanges_.size(); }
  const HttpRequest& request(size_t index) const { return exchanges_.at(index).request; }
  // Requests neither answered nor aborted.
  size_t pendingCount() const;

  // Answers request `index` now. Returns false when it was already answered
  // or aborted.
  bool respond(size_t index, int status, std::string body, HttpHeaders headers = {});
  bool failNoResponse(size_t index, std::string message = "connection refused");
  bool answer(size_t index, TransportResult result);
  // A streamed request: its head, a piece of its body (the head with status
  // 200 goes first when it has not been given), its normal end, or a broken
  // connection. Each returns false when the request was answered or aborted.
  // answer() on a streamed request gives the head, the body as one piece and
  // the end (or just the failure).
  bool streamHead(size_t index, int status, HttpHeaders headers = {});
  bool streamChunk(size_t index, std::string_view bytes);
  bool streamEnd(size_t index);
  bool streamFail(size_t index, std::string message = "connection reset");

  // Reports upload progress of request `index`.
  void progress(size_t index, int64_t sent, int64_t total);

  // Convenience answers for responders.
  static TransportResult response(int status, std::string body, HttpHeaders headers = {});
  static TransportResult noResponse(std::string message = "connection refused");

 private:
  Scheduler& scheduler_;
  Responder responder_;
  std::deque<Exchange> exchanges_;
  RequestId nextId_ = 1;
};

}  // namespace corvexa::engine
