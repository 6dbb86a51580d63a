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
//   GET  /authorize?…                    Google or Apple sign-in: redirects
//                                        to the configured OpenID provider
//                                        (code flow with PKCE and a nonce);
//                                        without one, a page that says it is
//                                        not configured, or, as a development
//                                        setting, a page that stands in
//   GET|POST /lo/oidc/callback           where the provider sends the person
//                                        back; the code is redeemed, the ID
//                                        token checked, and the registered
//                                        callback gets a code of this server
//                                        (single use, 60 s) and the state
//   POST /lo/authorize                   the stand-in page's form; redirects
//                                        the same way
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
// How long a person may take at the provider's pages.
inline constexpr int64_t kSocialSignInSeconds = 600;

void addIdentityRoutes(Router& router, const AppContext& context);

}  // namespace corvexa::server
