// CollaborationStore: the shares of minds (table "collaborations") and the
// invitations that lead to them (table "invitations").
//
// A share is made by an invitation to an e-mail address; it has no user
// until the invited person joins with the code from the mail. The code is
// unguessable, single use and stored only as its SHA-256 digest; it leads to
// the share only while it is unused and not expired.
//
// CollaborationStore works on one borrowed connection and belongs to its
// thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvexa/model/records/collaboration.h"
#include "corvexa/model/status.h"
#include "corvexa/server/db/connection.h"

namespace corvexa::server {

// How long an invitation can be used.
inline constexpr int64_t kInvitationLifetimeSeconds = 30 * 24 * 3600;

struct Permissions {
  bool view = false;
  bool modify = false;
  bool remove = false;
  bool expand = false;
};

// One row of "collaborations".
struct CollaborationRow {
  std::string id;
  std::string mindId;
  std::string invitationEmail;        // as the owner typed it
  std::optional<std::string> userId;  // set when the invited person joined
  Permissions permissions;
  std::string invitedBy;
  std::optional<std::string> dataJson;
  std::string createdAt;
  std::string updatedAt;
  std::optional<std::string> joinedAt;
};

class CollaborationStore {
 public:
  explicit CollaborationStore(db::Connection& connection) : db_(connection) {}

  // Adds the share with its invitation code's digest. kInvalidArgument when
  // the mind already has a share for this address (whatever its case).
  Status invite(const CollaborationRow& share, std::string_view codeHash, int64_t expiresAt);

  Result<std::optional<CollaborationRow>> find(std::string_view id);
  // The shares of a mind, oldest first.
  Result<std::vector<CollaborationRow>> listForMind(std::string_view mindId);
  // The share `userId` joined on `mindId`, if any.
  Result<std::optional<CollaborationRow>> findMember(std::string_view mindId,
                                                     std::string_view userId);

  // Sets the permissions; false when the share is gone.
  Result<bool> setPermissions(std::string_view id, const Permissions& permissions,
                              const std::string& now);
  // Deletes the share (and its invitation); false when it was gone.
  Result<bool> remove(std::string_view id);

  // The share an invitation code leads to while the code is unused and
  // unexpired at `nowSeconds`; nullopt otherwise.
  Result<std::optional<CollaborationRow>> findByInvitation(std::string_view codeHash,
                                                           int64_t nowSeconds);
  // Uses the invitation: marks the code used and binds the share to
  // `userId`, only if the code is still unused. false when another request
  // used it first (or the user already has a share of this mind).
  Result<bool> join(std::string_view codeHash, std::string_view collaborationId,
                    std::string_view userId, const std::string& now);

 private:
  db::Connection& db_;
};

// The answer record of a share.
ICollaboration toCollaboration(const CollaborationRow& row);
// Permissions in the record's form and back.
ICollaborationPermissions toRecordPermissions(const Permissions& p);
Permissions fromRecordPermissions(const ICollaborationPermissions& p);

}  // namespace corvexa::server
