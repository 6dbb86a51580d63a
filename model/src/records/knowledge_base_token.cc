/*
 * Reads and writes the answer that carries a knowledge base token, and the permission claims held
 * in such a token. From a token the path is decode the payload, then convert the claims object
 * with the same reader that takes plain JSON claims.
 */
#include "corvexa/model/records/knowledge_base_token.h"

#include "corvexa/model/encoding/jwt.h"
#include "corvexa/model/records/record_fields.h"

namespace corvexa {

Result<IKnowledgeBaseToken> knowledgeBaseTokenFromJson(const json::Value& value) {
  if (!value.IsObject()) return Status::invalidArgument("token answer must be an object");
  const json::Value* t = json::member(value, "kb_token");
  // The token is required: a missing member, null or a number gives the same error.
  if (!t || !t->IsString()) return Status::invalidArgument("kb_token must be a string");
  IKnowledgeBaseToken token;
  token.kb_token.assign(t->GetString(), t->GetStringLength());
  records::keepUnknown(value, {"kb_token"}, token.extra);
  return token;
}

void writeKnowledgeBaseToken(json::Writer& w, const IKnowledgeBaseToken& token) {
  w.StartObject();
  w.Key("kb_token");
  w.String(token.kb_token);
  records::writeExtra(w, token.extra);
  w.EndObject();
}

Result<IKnowledgeBasePermission> knowledgeBasePermissionFromJson(const json::Value& claims) {
  if (!claims.IsObject()) return Status::invalidArgument("claims must be an object");
  IKnowledgeBasePermission p;
  Status s = records::firstError({
      records::readString(claims, "kbUuid", p.kbUuid),
      records::readBool(claims, "modify", p.modify),
  });
  if (!s.isOk()) return s;
  records::keepUnknown(claims, {"kbUuid", "modify"}, p.extra);
  return p;
}

Result<IKnowledgeBasePermission> knowledgeBasePermissionFromToken(std::string_view token) {
  auto claims = jwt::decodePayload(token);
  // A token that cannot be decoded passes on the decoder's own status, so callers can tell it from
  // claims that decode but have a bad field.
  if (!claims.isOk()) return claims.status();
  return knowledgeBasePermissionFromJson(claims.value());
}

void writeKnowledgeBasePermission(json::Writer& w, const IKnowledgeBasePermission& p) {
  w.StartObject();
  w.Key("kbUuid");
  w.String(p.kbUuid);
  w.Key("modify");
  w.Bool(p.modify);
  // The remaining claims of the payload are kept in extra and return here.
  records::writeExtra(w, p.extra);
  w.EndObject();
}

}  // namespace corvexa
