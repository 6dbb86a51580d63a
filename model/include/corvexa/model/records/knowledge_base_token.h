// A mind's access token and the claims the client reads from it.
//
// IKnowledgeBaseToken (answer of the token request): `kb_token`, a signed JWT
// that grants access to one mind, sent with every request about that mind's
// content in the header X-Zelph-KB-Token.
//
// IKnowledgeBasePermission, the claims read from the token's payload
// (Base64url JSON; the signature is not checked here, whoever accepts the
// token checks it):
//   kbUuid  string   the id of the mind the token is for
//   modify  boolean  the user may change the mind's content; every editing
//                    control is shown or enabled only when it is true
// Further claims (the user, issue and expiry times) are carried in `extra`.
#pragma once

#include <string>
#include <string_view>

#include "corvexa/model/json/json.h"
#include "corvexa/model/status.h"

namespace corvexa {

struct IKnowledgeBaseToken {
  std::string kb_token;
  json::Document extra;
};

// kInvalidArgument when `value` is not an object or kb_token is missing or
// not a text.
Result<IKnowledgeBaseToken> knowledgeBaseTokenFromJson(const json::Value& value);
void writeKnowledgeBaseToken(json::Writer& w, const IKnowledgeBaseToken& token);

struct IKnowledgeBasePermission {
  std::string kbUuid;
  bool modify = false;
  json::Document extra;  // the other claims
};

Result<IKnowledgeBasePermission> knowledgeBasePermissionFromJson(const json::Value& claims);
// The claims of a token; kInvalidArgument when it is not a JWT with a JSON
// object as payload.
Result<IKnowledgeBasePermission> knowledgeBasePermissionFromToken(std::string_view token);
void writeKnowledgeBasePermission(json::Writer& w, const IKnowledgeBasePermission& permission);

}  // namespace corvexa
