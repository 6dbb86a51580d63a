/*
 * Converts collaborations, invitations and their permissions between JSON and records, and
 * supplies the two preset permission sets. Both the collaboration and the invitation reader fetch
 * their permissions through readPermissions, which turns a missing member into a record with no
 * rights, so the writers can emit a permissions object without a presence check. Preset test and
 * label work on the four flags alone and ignore extra members.
 */
#include "corvexa/model/records/collaboration.h"

#include "corvexa/model/records/record_fields.h"

namespace corvexa {
namespace {

ICollaborationPermissions permissions(bool all) {
  // View is on in both presets; the argument switches the other three rights together. Code that
  // needs no rights at all has to clear view itself, as readPermissions does.
  ICollaborationPermissions p;
  p.view = true;
  p.modify = p.remove = p.expand = all;
  p.extra.SetObject();
  return p;
}

// Reads member `name` (absent: all false).
Status readPermissions(const json::Value& value, const char* name, ICollaborationPermissions& out) {
  // The optional tells a missing member apart from one that is present with its rights switched
  // off.
  std::optional<ICollaborationPermissions> p;
  Status s = records::readOptionalRecord(value, name, p, collaborationPermissionsFromJson);
  if (!s.isOk()) return s;
  out = p ? std::move(*p) : permissions(false);
  // permissions(false) grants view, so it is cleared here; without this line a record lacking the
  // member would come out as view-only. The test still works after the move above, because moving
  // from *p leaves the optional engaged.
  if (!p) out.view = false;
  return Status::ok();
}

}  // namespace

ICollaborationPermissions viewOnlyPermissions() { return permissions(false); }
ICollaborationPermissions editPermissions() { return permissions(true); }

// True for exactly the flag sets the two presets produce. View with modify, remove and expand all
// on passes, and so does view alone; view with only modify on fails, since modify and remove
// differ.
bool isPresetPermissions(const ICollaborationPermissions& p) {
  return p.view && p.modify == p.remove && p.remove == p.expand;
}

// Decided by modify alone, so a mixed set such as modify on and remove off is also labelled "Can
// edit".
const char* permissionLabel(const ICollaborationPermissions& p) {
  return p.modify ? "Can edit" : "Can view";
}

Result<ICollaborationPermissions> collaborationPermissionsFromJson(const json::Value& value) {
  if (!value.IsObject()) return Status::invalidArgument("permissions must be an object");
  ICollaborationPermissions p;
  Status s = records::firstError({
      records::readBool(value, "view", p.view),
      records::readBool(value, "modify", p.modify),
      records::readBool(value, "remove", p.remove),
      records::readBool(value, "expand", p.expand),
  });
  if (!s.isOk()) return s;
  records::keepUnknown(value, {"view", "modify", "remove", "expand"}, p.extra);
  return p;
}

void writeCollaborationPermissions(json::Writer& w, const ICollaborationPermissions& p) {
  w.StartObject();
  w.Key("view");
  w.Bool(p.view);
  w.Key("modify");
  w.Bool(p.modify);
  w.Key("remove");
  w.Bool(p.remove);
  w.Key("expand");
  w.Bool(p.expand);
  records::writeExtra(w, p.extra);
  w.EndObject();
}

Result<ICollaborationInvite> collaborationInviteFromJson(const json::Value& value) {
  if (!value.IsObject()) return Status::invalidArgument("invitation must be an object");
  ICollaborationInvite invite;
  Status s = records::firstError({
      records::readString(value, "email", invite.email),
      readPermissions(value, "permissions", invite.permissions),
  });
  if (!s.isOk()) return s;
  records::keepUnknown(value, {"email", "permissions"}, invite.extra);
  return invite;
}

void writeCollaborationInvite(json::Writer& w, const ICollaborationInvite& invite) {
  w.StartObject();
  w.Key("email");
  w.String(invite.email);
  w.Key("permissions");
  writeCollaborationPermissions(w, invite.permissions);
  records::writeExtra(w, invite.extra);
  w.EndObject();
}

Result<ICollaboration> collaborationFromJson(const json::Value& value) {
  if (!value.IsObject()) return Status::invalidArgument("collaboration must be an object");
  ICollaboration c;
  Status s = records::firstError({
      records::readCommonApiData(value, c),
      records::readString(value, "knowledgeBaseId", c.knowledgeBaseId),
      records::readString(value, "invitationEmail", c.invitationEmail),
      readPermissions(value, "permissions", c.permissions),
  });
  if (!s.isOk()) return s;
  // Built once, on the first call that gets past the field checks, and then reused. The views
  // point at string literals, so they stay valid for the whole run.
  static const auto kKnown =
      records::withCommonFields({"knowledgeBaseId", "invitationEmail", "permissions"});
  records::keepUnknown(value, kKnown, c.extra);
  return c;
}

void writeCollaboration(json::Writer& w, const ICollaboration& c) {
  w.StartObject();
  records::writeCommonApiData(w, c);
  w.Key("knowledgeBaseId");
  w.String(c.knowledgeBaseId);
  w.Key("invitationEmail");
  w.String(c.invitationEmail);
  w.Key("permissions");
  writeCollaborationPermissions(w, c.permissions);
  records::writeExtra(w, c.extra);
  w.EndObject();
}

}  // namespace corvexa
