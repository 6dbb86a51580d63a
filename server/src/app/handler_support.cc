/*
 * Supplies the steps that come before a handler's own work: counting attempts against the rate
 * limits, reading the bearer token, loading the caller and parsing the body. protect() chains the
 * last three around a handler and answers itself when one fails, so the wrapped handler runs only
 * with a known user and a leased connection. Failures inside the server are logged in detail and
 * answered in general terms.
 */
#include "corvexa/server/app/handler_support.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>

#include "corvexa/server/auth/token_service.h"
#include "corvexa/server/http/envelope.h"
#include "corvexa/server/http/json_body.h"

namespace corvexa::server {

// The status message goes to stderr only; the client gets a fixed text that reveals nothing of the
// database.
Response internalError(std::string_view what, const Status& status) {
  std::fprintf(stderr, "server: %.*s: %s\n", static_cast<int>(what.size()), what.data(),
               status.message().c_str());
  // The database unreachable for a moment (restarting, its connection
  // dropped): nothing was done, and the same request can succeed again.
  if (status.code() == Status::Code::kUnavailable) {
    return envelopeError(503, "The database is not reachable; try again");
  }
  return envelopeError(500, "Internal error");
}

// The key an address is counted under. IPv4 stays as it is, while IPv6 is cut to its first 64
// bits, since one subscriber usually holds that whole range and could otherwise use a fresh
// address for each attempt.
std::string clientKey(std::string_view address) {
  std::string text(address);
  unsigned char v6[16];
  // Text that is not IPv6, an IPv4 address or an empty one included, is its own key.
  if (inet_pton(AF_INET6, text.c_str(), v6) != 1) return text;
  bool mappedV4 = true;
  for (int i = 0; i < 10; ++i) mappedV4 = mappedV4 && v6[i] == 0;
  mappedV4 = mappedV4 && v6[10] == 0xff && v6[11] == 0xff;
  // An IPv4 client seen through a dual-stack socket gets the same key as over plain IPv4: what
  // follows the last colon of "::ffff:a.b.c.d".
  if (mappedV4) return text.substr(text.rfind(':') + 1);
  std::fill(v6 + 8, v6 + 16, 0);
  char out[INET6_ADDRSTRLEN];
  inet_ntop(AF_INET6, v6, out, sizeof out);
  return std::string(out) + "/64";
}

int64_t attemptWait(const AppContext& context, const Request& request, std::string_view account) {
  int64_t now = context.nowMs();
  std::string client = clientKey(request.remoteAddress);
  int64_t wait = context.addressAttempts().take(client, now);
  // A client over its own limit stops here, so its further tries do not use up the account's
  // attempts.
  if (wait > 0 || account.empty()) return wait;
  wait = context.accountAttempts().take(emailKey(account), now);
  // The account's limit refused this try, so it is not charged to the address as well.
  if (wait > 0) context.addressAttempts().giveBack(client);
  return wait;
}

Response tooManyAttempts(int64_t seconds) {
  Response r = envelopeError(429, "Too many attempts; try again later");
  r.headers.set("Retry-After", std::to_string(seconds));
  return r;
}

std::string_view bearerToken(const Request& request) {
  auto header = request.headers.get("Authorization");
  if (!header) return {};
  std::string_view value = *header;
  if (value.size() < 7 || !equalsIgnoreCase(value.substr(0, 7), "Bearer ")) return {};
  value.remove_prefix(7);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  return value;
}

Handler protect(const AppContext& context, ProtectedHandler handler, bool jsonBody) {
  // The context is captured by reference and must outlive the router's handlers.
  return [&context, handler = std::move(handler), jsonBody](Request& request) -> Response {
    auto subject = TokenService(context).checkIdToken(bearerToken(request));
    if (!subject.isOk()) {
      // A database that cannot be reached is no verdict on the token; a 401 here would make the
      // client drop a good session.
      if (subject.status().code() == Status::Code::kUnavailable) {
        return internalError("checking a session", subject.status());
      }
      return envelopeError(401, "Unauthorized");
    }
    // The lease lasts until the handler returns. Handlers should work on the connection they are
    // given: the pool is sized for one per thread, and taking a second could leave threads waiting
    // for each other.
    auto lease = context.pool().acquire();
    if (!lease.isOk()) return internalError("database", lease.status());
    auto user = UserStore(*lease.value()).findById(subject->userId);
    if (!user.isOk()) return internalError("reading the caller", user.status());
    // The token can outlive its user's row.
    if (!user.value()) return envelopeError(401, "Unauthorized");
    // The body is parsed only after the caller is known, so an unauthorized request gets 401 even
    // when its JSON is malformed.
    if (jsonBody) {
      if (auto refused = readJsonBody(request)) return std::move(*refused);
    }
    Caller caller{std::move(*user.value()), subject->sessionId};
    return handler(request, caller, *lease.value());
  };
}

// A missing member and one of another type, null included, both give nullopt; an empty string is
// returned as a value.
std::optional<std::string> stringField(const json::Value& object, std::string_view name) {
  const json::Value* v = json::member(object, name);
  if (!v || !v->IsString()) return std::nullopt;
  return std::string(v->GetString(), v->GetStringLength());
}

}  // namespace corvexa::server
