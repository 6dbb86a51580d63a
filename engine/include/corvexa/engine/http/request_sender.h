// Sending one request with a time limit kept on the Scheduler: when the limit
// passes before the transport answers, the request is aborted and answered
// with kTimeout. Used by the core API client and by the calls that go
// straight to the network (the token refresh, the identity provider).
#pragma once

#include "corvexa/engine/http/api_context.h"

namespace corvexa::engine {

// Sends `request` through `context`'s transport. A `timeoutMs` above zero is
// kept in virtual time; `done` runs exactly once.
void sendWithTimeLimit(ApiContext& context, HttpRequest request, HttpTransport::Progress progress,
                       HttpTransport::Done done);

}  // namespace corvexa::engine
