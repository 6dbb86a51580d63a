// IAuthResponse: the tokens of a sign-in, code exchange or refresh.
//
//   id_token       JWT, the user's ID token
//   access_token   JWT, the identity provider's access token
//   refresh_token  string, may be missing on a refresh
#pragma once

#include <optional>
#include <string>

#include "corvexa/model/json/json.h"
#include "corvexa/model/status.h"

namespace corvexa {

struct IAuthResponse {
  std::string id_token;
  std::string access_token;
  std::optional<std::string> refresh_token;
};

// kInvalidArgument unless both id_token and access_token are strings.
Result<IAuthResponse> authResponseFromJson(const json::Value& value);
void writeAuthResponse(json::Writer& writer, const IAuthResponse& tokens);

}  // namespace corvexa
