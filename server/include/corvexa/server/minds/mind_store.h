// MindStore: the minds (table "minds") and what a user may do with one.
//
// A user's role on a mind, re-read from the database for every request:
//
//   kOwner         the mind's creator (minds.owner_id)
//   kEditor        joined a share with `modify` ("Can edit")
//   kViewer        joined a share without `modify` ("Can view")
//   kPublicReader  anybody else signed in, when the mind is public
//   kNone          nobody else; the mind does not exist for them
//
// MindStore works on one borrowed connection and belongs to its thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvexa/model/records/knowledge_base.h"
#include "corvexa/model/status.h"
#include "corvexa/server/db/connection.h"

namespace corvexa::server {

enum class MindRole { kNone, kPublicReader, kViewer, kEditor, kOwner };

// "none", "public", "viewer", "editor", "owner": for logs and tests.
const char* mindRoleName(MindRole role);
// Everyone but kNone reads the content; owners and editors change it.
inline bool canReadMind(MindRole role) { return role != MindRole::kNone; }
inline bool canWriteMind(MindRole role) {
  return role == MindRole::kOwner || role == MindRole::kEditor;
}

// One row of "minds".
struct MindRow {
  std::string id;
  std::string ownerId;
  std::string name;
  std::string description;
  std::string thumbnail;  // "" without a picture
  bool isPublic = false;
  std::optional<std::string> dataJson;  // IKnowledgeBase.data as JSON text
  std::optional<std::string> updatedBy;
  std::string createdAt;
  std::string updatedAt;
};

class MindStore {
 public:
  explicit MindStore(db::Connection& connection) : db_(connection) {}

  Status insert(const MindRow& mind);
  // The mind, or nullopt when there is none.
  Result<std::optional<MindRow>> find(std::string_view id);
  // The minds `userId` owns or has joined, oldest first; other people's
  // public minds are not listed.
  Result<std::vector<MindRow>> accessibleTo(std::string_view userId);
  // Writes name, description, thumbnail, is_public, updated_by and
  // updated_at of `mind` (by id); false when the mind is gone.
  Result<bool> update(const MindRow& mind);
  // Deletes the mind with everything in it (the schema cascades); false when
  // there was none.
  Result<bool> remove(std::string_view id);

  // The role of `userId` on `mindId`; kNone for an unknown mind.
  Result<MindRole> roleOf(std::string_view mindId, std::string_view userId);

  // The users who joined shares of the mind, in joining order, as
  // IKnowledgeBase.collaborators lists them.
  Result<std::vector<KnowledgeBaseCollaborator>> collaborators(std::string_view mindId);

 private:
  db::Connection& db_;
};

// The answer record of a mind.
IKnowledgeBase toKnowledgeBase(const MindRow& mind,
                               std::vector<KnowledgeBaseCollaborator> collaborators);

}  // namespace corvexa::server
