// Sharing a mind with other people.
//
// ICollaborationPermissions  four booleans: view, modify, remove, expand.
//   The client writes only two combinations: view only (view true, the
//   others false), shown as "Can view", and edit (all four true), shown as
//   "Can edit". A share is shown as "Can edit" when its `modify` is true.
// ICollaborationInvite (request)  email (the invited person's address),
//   permissions.
// ICollaboration (response)  ICommonApiData plus knowledgeBaseId (the shared
//   mind), invitationEmail, permissions; `createdAt` is the invitation time.
//
// Members a record does not know are kept in `extra` and written back.
#pragma once

#include <string>

#include "corvexa/model/json/json.h"
#include "corvexa/model/records/common_api_data.h"
#include "corvexa/model/status.h"

namespace corvexa {

struct ICollaborationPermissions {
  bool view = false;
  bool modify = false;
  bool remove = false;
  bool expand = false;
  json::Document extra;
};

// The two combinations the client writes.
ICollaborationPermissions viewOnlyPermissions();
ICollaborationPermissions editPermissions();
// True for exactly those two (extra members aside).
bool isPresetPermissions(const ICollaborationPermissions& p);
// "Can edit" when `modify` is true, else "Can view".
const char* permissionLabel(const ICollaborationPermissions& p);

Result<ICollaborationPermissions> collaborationPermissionsFromJson(const json::Value& value);
void writeCollaborationPermissions(json::Writer& w, const ICollaborationPermissions& p);

struct ICollaborationInvite {
  std::string email;
  ICollaborationPermissions permissions;
  json::Document extra;
};

Result<ICollaborationInvite> collaborationInviteFromJson(const json::Value& value);
void writeCollaborationInvite(json::Writer& w, const ICollaborationInvite& invite);

struct ICollaboration : ICommonApiData {
  std::string knowledgeBaseId;
  std::string invitationEmail;
  ICollaborationPermissions permissions;
};

Result<ICollaboration> collaborationFromJson(const json::Value& value);
void writeCollaboration(json::Writer& w, const ICollaboration& collaboration);

}  // namespace corvexa
