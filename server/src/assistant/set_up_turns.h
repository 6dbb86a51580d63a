// The guided set-up conversation: one chat turn, or one action, of a session
// (assistant_sessions.h), run against the session's mind with the same
// content store the content endpoints use, so every record it makes has the
// shape those endpoints give and the mind's compact read shows it.
//
//   PURPOSE  a purpose (an option's value or free text) → 4 to 6 pending area
//            suggestions from the purpose's template and the user's words
//   AREAS    confirm_areas remembers the applied suggestions; the next
//            message declines the pending ones and drafts starter notes as
//            pending item suggestions
//   NODES    approve_node / approve_resource put an applied suggestion into
//            the area it was drafted for; the next message asks for a name
//   NAME     a name of 3 to 80 characters renames the mind (the tool call
//            set_knowledge_base_name), which is the last turn
//   DONE     every message is answered with the same closing line
//
// At any step a short question gets a FAQ answer and the step's question
// again, and the client's own acknowledgement of an added item ("I've added
// 1 node to my knowledge base.") is never taken as an answer outside AREAS
// and NODES.
//
// Both functions work inside the caller's write transaction and change
// nothing else; the caller commits only once the answer has gone out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corvexa/model/json/json.h"
#include "corvexa/model/status.h"
#include "corvexa/server/app/app_context.h"
#include "corvexa/server/db/connection.h"

namespace corvexa::server::assistant {

struct TurnRequest {
  std::string userId;
  std::string mindId;
  std::optional<std::string> sessionId;  // none for the first message
  std::string message;
};

struct Turn {
  // The events to send, in order, without the closing stream_complete.
  std::vector<std::string> events;
  // The turn was refused: `events` is one error event, nothing was changed,
  // and the stream ends after it.
  bool refused = false;
};

// Runs one chat turn. Fails only when the database does.
Result<Turn> runChatTurn(db::Connection& db, const AppContext& context, const TurnRequest& request);

struct ActionRequest {
  std::string userId;
  std::string mindId;
  std::string sessionId;
  std::string type;
  const json::Value* data = nullptr;  // the action's `data`, or null
};

struct ActionOutcome {
  int status = 200;     // 200 accepted, 400 bad type or ids, 409 no such session
  std::string message;  // why it was refused
};

// Runs one action. Fails only when the database does.
Result<ActionOutcome> runAction(db::Connection& db, const AppContext& context,
                                const ActionRequest& request);

}  // namespace corvexa::server::assistant
