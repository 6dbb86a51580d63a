// The minds themselves (core API, bearer ID token required; roles as
// mind_store.h names them):
//
//   GET    /core/knowledge-base/accessible     → IKnowledgeBase[] owned and
//                                                joined, oldest first
//   GET    /core/knowledge-base/static-images  → stock picture addresses
//   POST   /core/knowledge-base                multipart IKnowledgeBaseInput →
//                                                the new IKnowledgeBase
//   GET    /core/knowledge-base/{id}           → IKnowledgeBase (any role)
//   GET    /core/knowledge-base/{id}/token     → {kb_token}; modify for owner
//                                                and editor
//   GET    /core/knowledge-base/{id}/compact   mind token → the mind with all
//                                                its nodes, areas, relations
//   GET    /core/knowledge-base/{id}/icons     mind token → the drawings of
//                                                the icons the mind uses
//   GET    /core/knowledge-base/{id}/export    → the mind with its content
//   PATCH  /core/knowledge-base/{id}           mind token, multipart: name and
//                                                picture for owner and editor,
//                                                `public` for the owner
//   DELETE /core/knowledge-base/{id}           mind token, owner: the mind
//                                                and everything in it
//   GET    /static/kb-thumbnails/{name}        the stock pictures
//
// A mind the caller cannot reach answers 404 (403 for a role too small, or
// a mind token for another mind).
#pragma once

#include "corvexa/server/app/app_context.h"
#include "corvexa/server/http/router.h"

namespace corvexa::server {

void addKnowledgeBaseRoutes(Router& router, const AppContext& context);

}  // namespace corvexa::server
