#include "corvexa/server/app/handler_support.h"

#include <cstdio>

#include "corvexa/server/auth/token_service.h"
#include "corvexa/server/http/envelope.h"
#include "corvexa/server/http/json_body.h"

namespace corvexa::server {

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
  return [&context, handler = std::move(handler), jsonBody](Request& request) -> Response {
    auto subject = TokenService(context).checkIdToken(bearerToken(request));
    if (!subject.isOk()) return envelopeError(401, "Unauthorized");
    auto lease = context.pool().acquire();
    if (!lease.isOk()) return internalError("database", lease.status());
    auto user = UserStore(*lease.value()).findById(subject->userId);
    if (!user.isOk()) return internalError("reading the caller", user.status());
    if (!user.value()) return envelopeError(401, "Unauthorized");
    if (jsonBody) {
      if (auto refused = readJsonBody(request)) return std::move(*refused);
    }
    Caller caller{std::move(*user.value()), subject->sessionId};
    return handler(request, caller, *lease.value());
  };
}

std::optional<std::string> stringField(const json::Value& object, std::string_view name) {
  const json::Value* v = json::member(object, name);
  if (!v || !v->IsString()) return std::nullopt;
  return std::string(v->GetString(), v->GetStringLength());
}

}  // namespace corvexa::server
