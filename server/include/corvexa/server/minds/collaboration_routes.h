// Sharing minds (core API, bearer ID token required):
//
//   GET   /core/kb-collab/list                  mind token, owner → the shares
//                                                 (ICollaboration[]) of the
//                                                 token's mind, oldest first
//   POST  /core/kb-collab/invite                mind token, owner, {email,
//                                                 permissions} → the new share;
//                                                 mails the invitation link.
//                                                 400 for a bad address or
//                                                 permissions other than
//                                                 "Can view"/"Can edit", 409
//                                                 when the address is invited
//   PATCH /core/kb-collab/update/{collabId}     mind token, owner,
//                                                 {collaborationId?,
//                                                 permissions} → the share
//   POST  /core/kb-collab/remove/{collabId}     mind token, owner → true
//   GET   /core/kb-collab/join/{code}           → the joined IKnowledgeBase
//                                                 with `collaborationId`
//   POST  /core/kb-collab/leave                 {domainUuid} → true: ends the
//                                                 caller's own share
//
// A share of another mind than the token's answers 403. An invitation code
// that is unknown, used, expired, or that was sent to another address than
// the signed-in user's answers 200 with err true and no data, so the client
// stays on its page and says so.
#pragma once

#include "corvexa/server/app/app_context.h"
#include "corvexa/server/http/router.h"

namespace corvexa::server {

void addCollaborationRoutes(Router& router, const AppContext& context);

}  // namespace corvexa::server
