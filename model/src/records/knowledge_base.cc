/*
 * Converts a knowledge base between JSON and its record. The field-level functions in records work
 * on an object that the caller has checked or opened, and leave unknown members to the caller, so
 * a larger record built on IKnowledgeBase can reuse them and add members of its own. The two
 * public functions wrap them for the plain record.
 */
#include "corvexa/model/records/knowledge_base.h"

#include "corvexa/model/records/record_fields.h"

namespace corvexa {
namespace {

Result<KnowledgeBaseCollaborator> collaboratorFromJson(const json::Value& value) {
  if (!value.IsObject()) return Status::invalidArgument("collaborator must be an object");
  KnowledgeBaseCollaborator c;
  std::optional<ICollaborationPermissions> permissions;
  Status s = records::firstError({
      records::readString(value, "userId", c.userId),
      records::readOptionalRecord(value, "permissions", permissions,
                                  collaborationPermissionsFromJson),
  });
  if (!s.isOk()) return s;
  // Without a permissions member the collaborator keeps the default-constructed rights. The writer
  // emits a permissions object in either case.
  if (permissions) c.permissions = std::move(*permissions);
  records::keepUnknown(value, {"userId", "permissions"}, c.extra);
  return c;
}

}  // namespace

namespace records {

// Five names of its own plus the eight shared ones, 13 in all. It has to match what
// readKnowledgeBaseFields reads. The list is built once and handed out by reference, so a caller
// that wants to extend it must copy it.
const std::vector<std::string_view>& knowledgeBaseFields() {
  static const auto kKnown =
      withCommonFields({"name", "description", "thumbnail", "public", "collaborators"});
  return kKnown;
}

Status readKnowledgeBaseFields(const json::Value& value, IKnowledgeBase& kb) {
  return firstError({
      readCommonApiData(value, kb),
      readString(value, "name", kb.name),
      readString(value, "description", kb.description),
      readString(value, "thumbnail", kb.thumbnail),
      readBool(value, "public", kb.isPublic),
      readRecordList(value, "collaborators", kb.collaborators, collaboratorFromJson),
  });
}

void writeKnowledgeBaseFields(json::Writer& w, const IKnowledgeBase& kb) {
  // Shared members come first, and an empty collaborator list is still written as [].
  writeCommonApiData(w, kb);
  w.Key("name");
  w.String(kb.name);
  w.Key("description");
  w.String(kb.description);
  w.Key("thumbnail");
  w.String(kb.thumbnail);
  w.Key("public");
  w.Bool(kb.isPublic);
  w.Key("collaborators");
  w.StartArray();
  for (const auto& c : kb.collaborators) {
    w.StartObject();
    w.Key("userId");
    w.String(c.userId);
    w.Key("permissions");
    writeCollaborationPermissions(w, c.permissions);
    writeExtra(w, c.extra);
    w.EndObject();
  }
  w.EndArray();
}

}  // namespace records

Result<IKnowledgeBase> knowledgeBaseFromJson(const json::Value& value) {
  if (!value.IsObject()) return Status::invalidArgument("knowledge base must be an object");
  IKnowledgeBase kb;
  Status s = records::readKnowledgeBaseFields(value, kb);
  if (!s.isOk()) return s;
  records::keepUnknown(value, records::knowledgeBaseFields(), kb.extra);
  return kb;
}

void writeKnowledgeBase(json::Writer& w, const IKnowledgeBase& kb) {
  w.StartObject();
  records::writeKnowledgeBaseFields(w, kb);
  records::writeExtra(w, kb.extra);
  w.EndObject();
}

}  // namespace corvexa
