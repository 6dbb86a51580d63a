/*
 * Sends the requests for sharing a knowledge base: listing, inviting, changing rights, removing,
 * joining and leaving. Each goes through the client that create obtains, and its outcome reaches
 * the caller through `done`. Payloads with permissions are written as text and then parsed by
 * body, since the client takes JSON documents.
 */
#include "corvexa/engine/services/collaboration.h"

#include "corvexa/engine/http/url.h"
#include "corvexa/engine/services/service_tokens.h"
#include "corvexa/model/json/object_builder.h"

namespace corvexa::engine {
namespace {

json::Document body(const json::Writer& w) {
  auto doc = json::parse(w.str());
  // Text that does not parse gives a null document, not an error.
  return doc.isOk() ? std::move(doc.value()) : json::Document();
}

}  // namespace

Result<Collaboration> Collaboration::create(ApiContext& context,
                                            std::optional<std::string> kbToken) {
  // A token passed in wins over the one in the context.
  auto api = userTokenApi(context, kbToken ? std::move(kbToken) : context.auth.kbToken(), kNoUser);
  if (!api.isOk()) return api.status();
  return Collaboration(std::move(api.value()));
}

void Collaboration::list(ApiCallback done) {
  api_.getAll("kb-collab/list", json::Value(), std::move(done));
}

void Collaboration::invite(const ICollaborationInvite& invite, ApiCallback done) {
  // The address and the rights only: other members the caller's record
  // carries are not the server's business.
  json::Writer w;
  w.StartObject();
  w.Key("email");
  w.String(invite.email);
  w.Key("permissions");
  writeCollaborationPermissions(w, invite.permissions);
  w.EndObject();
  api_.post("kb-collab/invite", body(w), std::move(done));
}

void Collaboration::update(const std::string& collaborationId,
                           const ICollaborationPermissions& permissions, ApiCallback done) {
  json::Writer w;
  w.StartObject();
  w.Key("collaborationId");
  w.String(collaborationId);
  w.Key("permissions");
  writeCollaborationPermissions(w, permissions);
  w.EndObject();
  // The id is encoded for the path only, so that a '/' in it cannot split the path; the body
  // carries it as it is.
  api_.patch("kb-collab/update/" + encodeUriComponent(collaborationId), body(w), std::move(done));
}

void Collaboration::remove(const std::string& collaborationId, ApiCallback done) {
  api_.post("kb-collab/remove/" + encodeUriComponent(collaborationId), json::Value(),
            std::move(done));
}

void Collaboration::join(const std::string& code, ApiCallback done) {
  // Joining is a GET with the code in the path, so it has no body.
  api_.get("kb-collab/join/" + encodeUriComponent(code), json::Value(), std::move(done));
}

void Collaboration::leave(const std::string& mindId, ApiCallback done) {
  api_.post("kb-collab/leave", json::ObjectBuilder().string("domainUuid", mindId).take(),
            std::move(done));
}

}  // namespace corvexa::engine
