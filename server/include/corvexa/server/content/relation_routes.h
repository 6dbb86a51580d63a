// The relation endpoints of the core API, each behind the mind gate
// (mind_access.h) and scoped to the mind of the caller's mind token:
//
//   POST   /core/relation          a new relation between two items of the
//                                  mind (400 when either is not one); equal
//                                  pairs may repeat
//   GET    /core/relation/{id}     the relation
//   PATCH  /core/relation/{id}     changes through the writable list
//   DELETE /core/relation/{id}     {deletedRecord: {id}}
//   DELETE /core/relation          the relations named by a JSON list of ids,
//                                  or by {data: [ids]}; ids that name no
//                                  relation of the mind are passed over
//
// A path id that is not a relation of the token's mind is answered 404;
// changes need the owner or an editor (403 otherwise).
#pragma once

#include "corvexa/server/app/app_context.h"
#include "corvexa/server/http/router.h"

namespace corvexa::server {

void addRelationRoutes(Router& router, const AppContext& context);

}  // namespace corvexa::server
