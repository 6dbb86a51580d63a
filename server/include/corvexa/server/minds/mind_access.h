// Mind access: the one gate every request about a mind's content passes.
//
// protectMind() is protect() (handler_support.h), which checks the user's
// own endpoints, with the mind added:
//
//   1. "Authorization: Bearer <ID token>" must name an existing user
//      (401 otherwise): protect() checks it, before anything else.
//   2. "X-Zelph-KB-Token: <mind token>" must be a mind token of this server
//      (mind_token.h): signed with its key, of the mind-token kind, not
//      expired, not edited, never "alg": "none"; and issued to this same
//      user (401 otherwise: the client then fails the operation quietly).
//   3. With MindRouteOptions::mindParam, the route's own parameter names the
//      mind (knowledge-base/{id}/...): the token must be for that mind
//      (403 otherwise).
//   4. The caller's role on the token's mind is read from the database now,
//      never from the token's claims: a user whose share was removed, or a
//      mind that was deleted, gets 404; a demoted editor is a viewer at once.
//   5. MindNeed::kWrite refuses viewers and readers of public minds with 403;
//      MindNeed::kOwner refuses everyone but the owner with 403.
//   6. With MindRouteOptions::jsonBody, the body is read as JSON into
//      Request::json (400 when it is not JSON), only after the checks above.
//
// The handler then gets a MindCaller: the user, the mind's id and the role.
// Content handlers scope every query by MindCaller::mindId and answer 404
// for a record id of another mind.
//
// Registering a content route:
//
//   router.add("PATCH", "/core/node/{id}",
//              protectMind(context, [&context](Request& r, MindCaller& c,
//                                              db::Connection& db) {
//                // c.mindId is the mind; c.role already allows writing.
//                return updateNode(context, r, c, db);
//              }, {.need = MindNeed::kWrite, .jsonBody = true}));
//
// Where a route decides per field (a rename needs kWrite, `public` needs the
// owner), register it with the lesser need and call requireWrite() or
// requireOwner() in the handler:
//
//   if (auto refused = requireOwner(c)) return std::move(*refused);
//
// Stateless; the handler it returns is safe from any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "corvexa/server/app/app_context.h"
#include "corvexa/server/app/handler_support.h"
#include "corvexa/server/db/connection.h"
#include "corvexa/server/http/router.h"
#include "corvexa/server/minds/mind_store.h"

namespace corvexa::server {

// The signed-in caller of a mind endpoint, with the mind and their role on
// it as the database says now.
struct MindCaller : Caller {
  std::string mindId;
  MindRole role = MindRole::kNone;

  bool canWrite() const { return canWriteMind(role); }
  bool isOwner() const { return role == MindRole::kOwner; }
};

// What a route needs of the caller's role.
enum class MindNeed {
  kRead,   // owner, editor, viewer, public reader
  kWrite,  // owner or editor
  kOwner,  // the owner alone
};

struct MindRouteOptions {
  MindNeed need = MindNeed::kRead;
  // Read the body as JSON into Request::json (after the access checks).
  bool jsonBody = false;
  // The route parameter naming the mind ("id" for knowledge-base/{id}/...);
  // null when the mind is the token's alone.
  const char* mindParam = nullptr;
};

using MindHandler = std::function<Response(Request&, MindCaller&, db::Connection&)>;

// Wraps `handler` so it runs only for a caller who passes the checks above;
// everyone else gets the envelope with 401, 403 or 404 before it runs.
Handler protectMind(const AppContext& context, MindHandler handler, MindRouteOptions options = {});

// 403 unless the caller may change the content; nullopt when they may.
std::optional<Response> requireWrite(const MindCaller& caller);
// 403 unless the caller owns the mind; nullopt when they do.
std::optional<Response> requireOwner(const MindCaller& caller);

// The answer for a mind, or a record in it, the caller cannot reach: 404.
Response mindNotFound();

}  // namespace corvexa::server
