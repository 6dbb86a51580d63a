// Reading the claims of a JSON Web Token without checking its signature.
//
// The client only reads claims (expiry, the user's id, a mind's rights) to
// decide what to show and when to refresh; whoever accepts the token checks
// its signature. Pure functions, safe from any thread.
#pragma once

#include <optional>
#include <string_view>

#include "corvexa/model/json/json.h"
#include "corvexa/model/status.h"

namespace corvexa::jwt {

// The payload of `token` ("header.payload.signature"): the second
// dot-separated part, Base64url-decoded and parsed as a JSON object.
// kInvalidArgument when there is no second part, it does not decode, or it is
// not a JSON object (so "false" or any other plain word is not a token).
Result<json::Document> decodePayload(std::string_view token);

// The numeric claim `exp` (seconds since 1970) of a decoded payload, if any.
std::optional<double> expiry(const json::Value& payload);

// The value of the first string claim whose name ends in `suffix` (such as
// the namespaced "…/users/uuid"), if any.
std::optional<std::string> claimEndingWith(const json::Value& payload, std::string_view suffix);

}  // namespace corvexa::jwt
