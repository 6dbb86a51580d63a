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
  };
  // Gives the answer to a request, or nullopt to leave it pending.
  using Responder = std::function<std::optional<TransportResult>(const HttpRequest&)>;

  explicit ScriptedTransport(Scheduler& scheduler) : scheduler_(scheduler) {}

  RequestId send(HttpRequest request, Progress progress, Done done) override;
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
