// AssistantSessions: the guided set-up conversations (table
// "assistant_session"), one row per conversation, bound to the user who
// started it and the mind it sets up.
//
// A session is found only by its id together with its user and its mind, so
// another user's session, or one started for another mind, is simply not
// found. A session left alone for kSessionIdleLimitMs has expired: it is not
// found either, and removeExpired() deletes such rows.
//
// Works on one borrowed connection and belongs to its thread. Writes expect
// the caller's write transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvexa/model/status.h"
#include "corvexa/server/db/connection.h"

namespace corvexa::server::assistant {

inline constexpr int64_t kSessionIdleLimitMs = 24LL * 3600 * 1000;

// The steps of the set-up, as stored in `state`.
enum class SetUpState { kPurpose, kAreas, kNodes, kName, kDone };
std::string_view stateName(SetUpState state);
std::optional<SetUpState> stateFromName(std::string_view name);

// A starter note the session suggested, and the confirmed area it was
// drafted for ("" for none).
struct SuggestedNode {
  std::string nodeId;
  std::string areaId;
};

struct SessionRow {
  std::string id;
  std::string userId;
  std::string mindId;
  SetUpState state = SetUpState::kPurpose;
  std::string purpose;  // the purpose template's key, once chosen
  std::vector<std::string> suggestedAreaIds;
  std::vector<std::string> confirmedAreaIds;
  std::vector<SuggestedNode> suggestedNodes;
  std::string createdAt;
  std::string lastSeenAt;  // ISO time of the last turn or action
};

class AssistantSessions {
 public:
  explicit AssistantSessions(db::Connection& connection) : db_(connection) {}

  // The session `id` of `userId` on `mindId`, when it was seen after
  // `notBefore` (ISO time); nullopt otherwise.
  Result<std::optional<SessionRow>> find(std::string_view id, std::string_view userId,
                                         std::string_view mindId, std::string_view notBefore);
  Status insert(const SessionRow& row);
  // Writes every field but the id, user, mind and creation time.
  Status update(const SessionRow& row);
  // Deletes the sessions last seen before `notBefore`.
  Status removeExpired(std::string_view notBefore);

 private:
  db::Connection& db_;
};

}  // namespace corvexa::server::assistant
