// The earlier data system's domains, kept in the server's legacy tables
// ("legacy_account", "legacy_domain"; docs/formats/database-schema.md) until
// their owner transfers them:
//
//   GET /core/time-machine/user/domains  → [{uuid, name}] of the caller's
//                                          linked earlier account, still to
//                                          transfer; empty without one
//
// An earlier account is linked to a user by the import only, never by an
// address typed at sign-up.
#pragma once

#include <string_view>
#include <vector>

#include "corvexa/model/records/time_machine.h"
#include "corvexa/model/status.h"
#include "corvexa/server/app/app_context.h"
#include "corvexa/server/db/connection.h"
#include "corvexa/server/http/router.h"

namespace corvexa::server {

// The domains of `userId` not yet transferred, by name.
Result<std::vector<IDomain>> untransferredDomains(db::Connection& connection,
                                                  std::string_view userId);

void addLegacyDomainRoutes(Router& router, const AppContext& context);

}  // namespace corvexa::server
