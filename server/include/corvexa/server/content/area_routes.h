// The area and membership endpoints of the core API, each behind the mind
// gate (mind_access.h) and scoped to the mind of the caller's mind token:
//
//   GET    /core/areas                  every area with its memberships
//   POST   /core/areas                  a new area, applied
//   GET    /core/areas/graph            the area graph (the model's
//                                       generateAreaGraph, icons as names)
//   GET    /core/areas/activity         [{id, lastActivity}] per area
//   GET    /core/areas/{id}             the area with its memberships
//   PATCH  /core/areas/{id}             changes through the writable list;
//                                       `iconRef` when `icon` was set
//   DELETE /core/areas/{id}             {deletedRecord: {id}}; its
//                                       memberships go with it
//   PATCH  /core/areas/{id}/apply       {area, suggestedNodes}: the area,
//                                       applied, and the items suggested for it
//   GET    /core/areas/{id}/reject      the area, rejected (a change made by
//                                       a GET, answered with no-store)
//   POST   /core/areas/{areaId}/nodes/{nodeId}
//                                       creates or changes the one membership
//                                       of the item in the area; without a
//                                       body it applies it
//   DELETE /core/areas/{areaId}/nodes/{nodeId}
//                                       the removed membership, or {areaId,
//                                       nodeId} when there was none
//
// An area or item id that is not in the token's mind is answered 404;
// changes need the owner or an editor (403 otherwise); a body that breaks a
// rule of the writable list is answered 400 and changes nothing.
#pragma once

#include "corvexa/server/app/app_context.h"
#include "corvexa/server/http/router.h"

namespace corvexa::server {

void addAreaRoutes(Router& router, const AppContext& context);

}  // namespace corvexa::server
