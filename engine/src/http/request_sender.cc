/*
 * Sends one request and calls done once, with the transport's answer or with a timeout, whichever
 * comes first. Both paths and the progress wrapper share a heap state whose settled flag shuts out
 * the later one. The transport and the scheduler are captured by reference, so they must outlive
 * the request and its timer.
 */
#include "corvexa/engine/http/request_sender.h"

#include <memory>

namespace corvexa::engine {

void sendWithTimeLimit(ApiContext& context, HttpRequest request, HttpTransport::Progress progress,
                       HttpTransport::Done done) {
  struct State {
    bool settled = false;
    Scheduler::TimerId timer = 0;
    HttpTransport::RequestId id = 0;
    HttpTransport::Done done;
  };
  auto state = std::make_shared<State>();
  state->done = std::move(done);
  // Read before the request is moved into send().
  int64_t limit = request.timeoutMs;
  Scheduler& scheduler = context.scheduler;
  HttpTransport& transport = context.transport;

  auto guardedProgress =
      progress ? HttpTransport::Progress([state, progress](int64_t sent, int64_t total) {
        if (!state->settled) progress(sent, total);
      })
               : HttpTransport::Progress();
  state->id = transport.send(std::move(request), std::move(guardedProgress),
                             [state, &scheduler](TransportResult result) {
                               if (state->settled) return;
                               state->settled = true;
                               if (state->timer) scheduler.clearTimeout(state->timer);
                               // Moved out so that its captures are freed after the call, even if
                               // something still holds the state.
                               auto done = std::move(state->done);
                               done(std::move(result));
                             });
  // The transport may have answered inside send(), and then no timer is needed.
  if (limit > 0 && !state->settled) {
    state->timer = scheduler.setTimeout(
        [state, &transport, limit] {
          state->timer = 0;
          if (state->settled) return;
          // Set before the abort, so an answer given from inside abort() is ignored.
          state->settled = true;
          transport.abort(state->id);
          TransportResult result;
          result.kind = TransportResult::Kind::kTimeout;
          result.message = "timeout of " + std::to_string(limit) + "ms exceeded";
          auto done = std::move(state->done);
          done(std::move(result));
        },
        limit);
  }
}

}  // namespace corvexa::engine
