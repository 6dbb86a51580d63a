// The caller's onboarding steps (bearer ID token required):
//
//   GET  /core/onboarding/steps                      → OnboardingStepDTO[] in
//                                                    catalogue order
//   POST /core/onboarding/steps/{idOrKey}/complete   (no body) → the step;
//                                                    idempotent; 400 for an
//                                                    unknown key or another
//                                                    user's id, never 404
#pragma once

#include "corvexa/server/app/app_context.h"
#include "corvexa/server/http/router.h"

namespace corvexa::server {

void addOnboardingRoutes(Router& router, const AppContext& context);

}  // namespace corvexa::server
