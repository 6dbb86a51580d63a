#include "corvexa/engine/http/scripted_transport.h"

namespace corvexa::engine {

HttpTransport::RequestId ScriptedTransport::send(HttpRequest request, Progress progress,
                                                 Done done) {
  RequestId id = nextId_++;
  exchanges_.push_back(Exchange{id, std::move(request), std::move(progress), std::move(done)});
  if (responder_) {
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

bool ScriptedTransport::answer(size_t index, TransportResult result) {
  Exchange& e = exchanges_.at(index);
  if (e.answered || e.aborted) return false;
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
