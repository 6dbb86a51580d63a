/*
 * Converts a token answer between JSON and IAuthResponse. Two tokens are required strings and the
 * refresh token is optional; other members are not kept, so a read followed by a write drops them.
 */
#include "corvexa/model/records/auth_response.h"

#include "corvexa/model/records/record_json.h"

namespace corvexa {

Result<IAuthResponse> authResponseFromJson(const json::Value& value) {
  if (!value.IsObject()) return Status::invalidArgument("tokens must be an object");
  const json::Value* id = json::member(value, "id_token");
  const json::Value* access = json::member(value, "access_token");
  // The pointer tests come first because json::member gives null for a missing member.
  if (!id || !id->IsString() || !access || !access->IsString()) {
    return Status::invalidArgument("id_token and access_token must be strings");
  }
  IAuthResponse tokens;
  tokens.id_token.assign(id->GetString(), id->GetStringLength());
  tokens.access_token.assign(access->GetString(), access->GetStringLength());
  const json::Value* refresh = json::member(value, "refresh_token");
  // A refresh_token that is null or not a string is treated as absent, not as an error.
  if (refresh && refresh->IsString()) {
    tokens.refresh_token.emplace(refresh->GetString(), refresh->GetStringLength());
  }
  return tokens;
}

void writeAuthResponse(json::Writer& w, const IAuthResponse& tokens) {
  w.StartObject();
  w.Key("id_token");
  w.String(tokens.id_token);
  w.Key("access_token");
  w.String(tokens.access_token);
  if (tokens.refresh_token) {
    w.Key("refresh_token");
    w.String(*tokens.refresh_token);
  }
  w.EndObject();
}

}  // namespace corvexa
