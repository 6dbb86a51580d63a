// The sign-in endpoints of the core API:
//
//   POST /core/auth/login         {username, password, application}
//                                 → data {id_token, access_token, refresh_token};
//                                 401 for a wrong address or password or a
//                                 Google/Apple account (never 403/404)
//   POST /core/auth/token         {code, redirect_uri, application}
//                                 → data as above; 400 for an unknown, used or
//                                 expired code or another callback address
//   POST /core/auth/refreshToken  {refreshToken, application?}
//                                 → data {id_token, access_token}; 401 with
//                                 err true for a bad refresh token
//
// Any Authorization header is ignored here: the client sends its stale or
// missing ID token ("Bearer false") along.
#pragma once

#include "corvexa/server/app/app_context.h"
#include "corvexa/server/http/router.h"

namespace corvexa::server {

void addAuthRoutes(Router& router, const AppContext& context);

// The callback address `uri` without its query, or nullopt when it carries a
// fragment or is empty.
std::optional<std::string> withoutQuery(std::string_view uri);

}  // namespace corvexa::server
