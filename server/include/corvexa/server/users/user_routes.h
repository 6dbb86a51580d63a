// The signed-in user's own record (core API, bearer ID token required):
//
//   GET   /core/user                   → IUser
//   PATCH /core/user                   {name?, picture?} → IUser. 400 for an
//                                      empty name, a picture that is not one
//                                      of this user's uploads, or any change
//                                      to a Google or Apple account (managed
//                                      by its provider)
//   POST  /core/user/change-password   {password, newPassword,
//                                      confirmNewPassword} → IUser. A wrong
//                                      current password, a mismatch, a weak
//                                      password or a Google/Apple account
//                                      answer 400 with err true (never
//                                      401/403/404: the client would read
//                                      those as a lost session or a missing
//                                      page). Other sessions of the user end.
//   POST  /core/user/signup-metadata   {signupSource, signupAppVersion, …}
//                                      → {status, message}; only the first
//                                      call is kept
#pragma once

#include "corvexa/server/app/app_context.h"
#include "corvexa/server/http/router.h"

namespace corvexa::server {

void addUserRoutes(Router& router, const AppContext& context);

}  // namespace corvexa::server
