// How services are made from the token holder. Every service is built afresh
// for each operation from the holder's current tokens, in one of three ways:
//   user token required                  (user, upload, migration services)
//   user and mind token required         (node, area, relation, resource,
//                                         search, assistant services)
//   user token, mind token when present  (knowledge-base, collaboration)
// A service that lacks a required token refuses to be made, with the text
// below; the calling operation reports its own failure text.
#pragma once

#include "corvexa/engine/http/api_context.h"
#include "corvexa/engine/http/core_api.h"
#include "corvexa/model/status.h"

namespace corvexa::engine {

inline constexpr const char* kAuthenticatorFirst = "please use the Authenticator service first";

// A CoreApi carrying the holder's user token only; refused without one.
Result<CoreApi> userTokenApi(ApiContext& context);

// A CoreApi carrying the holder's user token and `kbToken` (nullopt: no mind
// token). Refused with kUnavailable and `refusal` without a user token.
Result<CoreApi> userTokenApi(ApiContext& context, std::optional<std::string> kbToken,
                             const std::string& refusal);

}  // namespace corvexa::engine
