#include "corvexa/server/minds/knowledge_base_routes.h"

#include "corvexa/server/envelope.h"
#include "corvexa/server/handler_support.h"
#include "corvexa/server/minds/mind_access.h"
#include "corvexa/server/minds/mind_token.h"

namespace corvexa::server {
namespace {

Response noStore(Response r) {
  r.headers.set("Cache-Control", "no-store");
  return r;
}

// GET knowledge-base/{id}/token: the caller's role is read now; the token
// carries it as a hint for the client's controls.
Response mindToken(const AppContext& context, Request& request, Caller& caller,
                   db::Connection& db) {
  std::string mindId(request.param("id"));
  auto role = MindStore(db).roleOf(mindId, caller.user.id);
  if (!role.isOk()) return internalError("reading a mind's access", role.status());
  if (!canReadMind(role.value())) return mindNotFound();
  json::Writer w;
  w.StartObject();
  w.Key("kb_token");
  w.String(MindTokens(context).issue(mindId, caller.user.id, canWriteMind(role.value())));
  w.EndObject();
  return noStore(envelope(200, {}, false, w.str()));
}

}  // namespace

void addKnowledgeBaseRoutes(Router& router, const AppContext& context) {
  router.add("GET", "/core/knowledge-base/{id}/token",
             protect(context, [&context](Request& r, Caller& c, db::Connection& db) {
               return mindToken(context, r, c, db);
             }));
}

}  // namespace corvexa::server
