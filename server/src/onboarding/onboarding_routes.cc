/*
 * Serves two onboarding endpoints: one lists the caller's steps, the other completes a step and
 * returns it. Both handlers run inside protect(), which hands them the caller and a database
 * connection; they build an OnboardingSteps on that connection and write its DTOs as JSON into an
 * envelope.
 */
#include "corvexa/server/onboarding/onboarding_routes.h"

#include "corvexa/server/app/handler_support.h"
#include "corvexa/server/http/envelope.h"
#include "corvexa/server/users/accounts.h"

namespace corvexa::server {

// The handlers keep a reference to `context`, so it must outlive the routes added here.
void addOnboardingRoutes(Router& router, const AppContext& context) {
  router.add("GET", "/core/onboarding/steps",
             protect(context, [&context](Request&, Caller& caller, db::Connection& db) {
               auto steps = OnboardingSteps(db, onboardingOptions(context)).list(caller.user.id);
               if (!steps.isOk()) return internalError("reading onboarding steps", steps.status());
               json::Writer w;
               w.StartArray();
               for (const auto& step : steps.value()) writeOnboardingStep(w, step);
               w.EndArray();
               return envelope(200, {}, false, w.str());
             }));
  router.add("POST", "/core/onboarding/steps/{step}/complete",
             protect(context, [&context](Request& request, Caller& caller, db::Connection& db) {
               auto step =
                   OnboardingSteps(db, onboardingOptions(context))
                       .complete(caller.user.id, request.param("step"), isoTime(context.nowMs()));
               if (!step.isOk()) return internalError("completing a step", step.status());
               // An ok result with an empty optional means the name matched neither a catalogue
               // key nor one of this user's row ids, so it is a client error.
               if (!step.value()) return envelopeError(400, "Unknown onboarding step");
               json::Writer w;
               writeOnboardingStep(w, *step.value());
               return envelope(200, {}, false, w.str());
             }));
}

}  // namespace corvexa::server
