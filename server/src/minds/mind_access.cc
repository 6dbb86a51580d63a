/*
 * Guards routes that work on one mind. protectMind wraps a handler so that it runs after a chain
 * of checks: signed-in user, mind token, matching path, current role, required role and, if asked
 * for, the JSON body. The token only says which mind is meant and for whom; rights come from the
 * database. Handlers can apply the same role checks themselves through requireWrite and
 * requireOwner, where nullopt means "go on".
 */
#include "corvexa/server/minds/mind_access.h"

#include "corvexa/server/http/envelope.h"
#include "corvexa/server/http/json_body.h"
#include "corvexa/server/minds/mind_token.h"

namespace corvexa::server {
namespace {

// Returns a view into the given characters, so it must not outlive them.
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
  // The caller is checked by protect() itself; its body, if any, is read
  // here only once the mind's checks have passed.
  return protect(context,
                 [&context, handler = std::move(handler), options](
                     Request& request, Caller& signedIn, db::Connection& db) -> Response {
                   auto header = request.headers.get(kMindTokenHeader);
                   std::string_view token = header ? trimmed(*header) : std::string_view();
                   if (token.empty()) return envelopeError(401, "A mind token is required");
                   auto claims = MindTokens(context).check(token);
                   // A valid token issued to another user is refused with the same answer as a
                   // broken one.
                   if (!claims.isOk() || claims->userId != signedIn.user.id) {
                     return envelopeError(401, "Invalid mind token");
                   }
                   // Without a mindParam the token alone names the mind. With one, a token for
                   // mind A cannot be used on the path of mind B.
                   if (options.mindParam && request.param(options.mindParam) != claims->mindId) {
                     return envelopeError(403, "The mind token is for another mind");
                   }

                   auto role = MindStore(db).roleOf(claims->mindId, signedIn.user.id);
                   if (!role.isOk()) return internalError("reading a mind's access", role.status());
                   MindCaller caller;
                   // Moves the signed-in user into the wider record. `signedIn` must not be read
                   // after this, which is why the role is looked up before.
                   static_cast<Caller&>(caller) = std::move(signedIn);
                   caller.mindId = claims->mindId;
                   caller.role = role.value();
                   // Read access is required whatever the route's need, and lacking it looks like
                   // a missing mind.
                   if (!canReadMind(caller.role)) return mindNotFound();
                   if (options.need == MindNeed::kWrite) {
                     if (auto refused = requireWrite(caller)) return std::move(*refused);
                   } else if (options.need == MindNeed::kOwner) {
                     if (auto refused = requireOwner(caller)) return std::move(*refused);
                   }

                   if (options.jsonBody) {
                     if (auto refused = readJsonBody(request)) return std::move(*refused);
                   }
                   // The request's writes change this mind alone, so they
                   // wait only for other writes to it (see setWriteScope).
                   db.setWriteScope(caller.mindId);
                   Response response = handler(request, caller, db);
                   // Cleared once the handler is done, so later work on this connection does not
                   // inherit the mind's scope.
                   db.setWriteScope({});
                   return response;
                 });
}

}  // namespace corvexa::server
