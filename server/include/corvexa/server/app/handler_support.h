// What the handlers of the core API and the identity provider share: the
// answer to an internal failure, the signed-in caller of a protected
// endpoint, and reading JSON bodies field by field.
//
// Stateless functions; safe from any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "corvexa/model/status.h"
#include "corvexa/server/app/app_context.h"
#include "corvexa/server/db/connection_pool.h"
#include "corvexa/server/http/router.h"
#include "corvexa/server/users/user_store.h"

namespace corvexa::server {

// 500 with the envelope (503 when the status is kUnavailable: the database
// could not be reached, and trying again may succeed); writes `what` and the
// status's message (never a request's content) to stderr for the operator.
Response internalError(std::string_view what, const Status& status);

// The signed-in caller of a protected endpoint.
struct Caller {
  UserRecord user;
  std::string sessionId;  // the session of the ID token ("sid")
};

// A handler of a protected endpoint, given the caller and a connection.
using ProtectedHandler = std::function<Response(Request&, Caller&, db::Connection&)>;

// Wraps `handler` so it runs only for a request whose "Authorization: Bearer"
// holds a valid ID token of an existing user; anything else (no header,
// "Bearer false", an expired, forged or foreign token, a deleted user) is
// answered 401 with the envelope before the handler runs. With `jsonBody`,
// the body is then read as JSON into Request::json (400 when it is not JSON),
// after the token, so a refused caller learns nothing about the body rules.
Handler protect(const AppContext& context, ProtectedHandler handler, bool jsonBody = false);

// Takes one sign-in, sign-up or reset attempt of `request`'s client address
// and, when `account` (an e-mail address) is not empty, of that account: 0
// when both have one left, else the seconds to wait, and a refused attempt
// takes nothing from either. IPv6 clients count by their /64 network, which
// one client usually holds whole.
int64_t attemptWait(const AppContext& context, const Request& request, std::string_view account);

// 429 with the envelope and Retry-After: `seconds`.
Response tooManyAttempts(int64_t seconds);

// The key a client address is limited by: the address, or for IPv6 its
// first 64 bits.
std::string clientKey(std::string_view address);

// The bearer token of `request`, or empty.
std::string_view bearerToken(const Request& request);

// A string member of a JSON object; nullopt when absent, null or not a
// string.
std::optional<std::string> stringField(const json::Value& object, std::string_view name);

}  // namespace corvexa::server
