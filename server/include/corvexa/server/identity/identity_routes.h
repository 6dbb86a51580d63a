// The identity provider's endpoints, at the root of the origin, in the
// formats its client libraries speak (bare JSON and server-rendered pages,
// not the core API's envelope):
//
//   POST /dbconnections/signup           {client_id, email, password,
//                                        connection, user_metadata}
//                                        → 200 {_id, email, email_verified}
//                                        or 400 {name, code, description,
//                                        statusCode}
//   POST /dbconnections/change_password  {client_id, email, connection}
//                                        → 200 text, the same whether or not
//                                        the address has an account; a
//                                        password account gets a mail with a
//                                        single-use link valid for an hour
//   GET  /lo/reset?ticket=…              the page that sets a new password
//   POST /lo/reset                       its form
//   GET  /authorize?…                    Google or Apple sign-in: this server
//                                        cannot reach them, so a page of its
//                                        own stands in for them
//   POST /lo/authorize                   that page's form; redirects to the
//                                        registered callback with a code
//                                        (single use, 60 s) and the state
//
// A callback address must equal a registered one exactly (query aside);
// otherwise the page says so and nothing redirects anywhere.
#pragma once

#include "corvexa/server/app/app_context.h"
#include "corvexa/server/http/router.h"

namespace corvexa::server {

inline constexpr const char* kPasswordConnection = "Username-Password-Authentication";
inline constexpr int64_t kResetTicketSeconds = 3600;
inline constexpr int64_t kAuthorizationCodeSeconds = 60;

void addIdentityRoutes(Router& router, const AppContext& context);

}  // namespace corvexa::server
