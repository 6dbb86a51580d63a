// The assistant's streamed chat and its actions, at the origin (not under
// /core), for the guided set-up of a mind:
//
//   POST /api/onboarding/chat    {message, stream, session_id?}
//        → text/event-stream: the turn's events, then stream_complete (or a
//          single error event), after which the response ends
//   POST /api/onboarding/action  {type, data, session_id}
//        → the envelope with {accepted: true}
//
// Both take "Authorization: Bearer" with the user's ID token or the access
// token of the same sign-in, and "X-Zelph-KB-Token" with the user's token for
// the mind being set up (signature, kind, expiry, subject = the bearer's
// user). A bad token is answered 401 and a malformed body 400 before any
// stream starts; every other refusal of a chat message (a view-only or
// unreachable mind, an unknown or foreign session, an over-long message) is
// an error event in the stream. Actions answer 409 for an unknown or foreign
// session and 400 for an unknown type or ids that are not the session's.
//
// A turn's changes (its session step and the records it made) are committed
// only once stream_complete has been written; a client that leaves earlier
// rolls the turn back, so its next message repeats the step.
#pragma once

#include <chrono>

#include "corvexa/server/app/app_context.h"
#include "corvexa/server/http/router.h"

namespace corvexa::server {

// Delays for tests and benchmarks; all zero in service.
struct AssistantTuning {
  // Before a turn's work starts: the stream stays open meanwhile, with
  // keep-alive comments, as during a long step.
  std::chrono::milliseconds replyDelay{0};
  // After a turn's events and before its stream_complete.
  std::chrono::milliseconds completeDelay{0};
  // Between keep-alive comments while a step runs.
  std::chrono::milliseconds keepAliveInterval{15'000};
};

void addAssistantRoutes(Router& router, const AppContext& context, AssistantTuning tuning = {});

}  // namespace corvexa::server
