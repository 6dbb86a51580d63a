// The item endpoints of the core API, each behind the mind gate
// (mind_access.h) and scoped to the mind of the caller's mind token:
//
//   GET    /core/node/{id}              the whole item: body, memberships,
//                                       resource, incoming and outgoing links
//   POST   /core/node                   a new item (a `Note` unless `type`
//                                       says otherwise)
//   PATCH  /core/node/{id}              changes through the writable list;
//                                       answers the item with its memberships
//                                       and, when `icon` was set, `iconRef`
//   DELETE /core/node/{id}              {deletedRecord: {id}}; its memberships,
//                                       relations and resource go with it
//   PATCH  /core/node/{id}/apply        the item, now applied
//   PATCH  /core/node/{id}/reject       the item, now rejected
//   GET    /core/node/{id}/connections  the relations that start or end at it
//   POST   /core/icons/by-names         the drawings of the named icons
//   PATCH  /core/node/{id}/toggle-homepage-visibility
//                                       403 for everyone: an administrator's
//                                       operation, and no role of a mind is one
//
// An id that is not an item of the token's mind is answered 404; changes
// need the owner or an editor (403 otherwise); a body that breaks a rule of
// the writable list is answered 400 and changes nothing.
#pragma once

#include "corvexa/server/app/app_context.h"
#include "corvexa/server/http/router.h"

namespace corvexa::server {

void addNodeRoutes(Router& router, const AppContext& context);

}  // namespace corvexa::server
