#include "corvexa/server/minds/mind_access.h"

#include "corvexa/server/auth/token_service.h"
#include "corvexa/server/http/envelope.h"
#include "corvexa/server/minds/mind_token.h"

namespace corvexa::server {
namespace {

bool isJsonContentType(std::string_view contentType) {
  std::string_view type = contentType.substr(0, contentType.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  return equalsIgnoreCase(type, "application/json");
}

std::string_view trimmed(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

}  // namespace

Response mindNotFound() { return envelopeError(404, "Mind not found"); }

std::optional<Response> requireWrite(const MindCaller& caller) {
  if (caller.canWrite()) return std::nullopt;
  return envelopeError(403, "This mind can only be viewed");
}

std::optional<Response> requireOwner(const MindCaller& caller) {
  if (caller.isOwner()) return std::nullopt;
  return envelopeError(403, "Only the mind's owner may do this");
}

Handler protectMind(const AppContext& context, MindHandler handler, MindRouteOptions options) {
  return [&context, handler = std::move(handler), options](Request& request) -> Response {
    auto subject = TokenService(context).checkIdToken(bearerToken(request));
    if (!subject.isOk()) return envelopeError(401, "Unauthorized");

    auto header = request.headers.get(kMindTokenHeader);
    std::string_view token = header ? trimmed(*header) : std::string_view();
    if (token.empty()) return envelopeError(401, "A mind token is required");
    auto claims = MindTokens(context).check(token);
    if (!claims.isOk() || claims->userId != subject->userId) {
      return envelopeError(401, "Invalid mind token");
    }
    if (options.mindParam && request.param(options.mindParam) != claims->mindId) {
      return envelopeError(403, "The mind token is for another mind");
    }

    auto lease = context.pool().acquire();
    if (!lease.isOk()) return internalError("database", lease.status());
    db::Connection& db = *lease.value();
    auto user = UserStore(db).findById(subject->userId);
    if (!user.isOk()) return internalError("reading the caller", user.status());
    if (!user.value()) return envelopeError(401, "Unauthorized");
    auto role = MindStore(db).roleOf(claims->mindId, subject->userId);
    if (!role.isOk()) return internalError("reading a mind's access", role.status());

    MindCaller caller;
    caller.user = std::move(*user.value());
    caller.sessionId = subject->sessionId;
    caller.mindId = claims->mindId;
    caller.role = role.value();
    if (!canReadMind(caller.role)) return mindNotFound();
    if (options.need == MindNeed::kWrite) {
      if (auto refused = requireWrite(caller)) return std::move(*refused);
    } else if (options.need == MindNeed::kOwner) {
      if (auto refused = requireOwner(caller)) return std::move(*refused);
    }

    if (options.jsonBody) {
      auto type = request.headers.get("Content-Type");
      if (!type || !isJsonContentType(*type)) {
        return envelopeError(400, "Content-Type must be application/json");
      }
      auto parsed = json::parse(request.body);
      if (!parsed.isOk()) return envelopeError(400, "Malformed JSON");
      request.json = std::move(parsed).value();
    }
    return handler(request, caller, db);
  };
}

}  // namespace corvexa::server
