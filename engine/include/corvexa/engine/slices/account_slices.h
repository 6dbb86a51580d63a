// The slices of the signed-in account: `user` (the user record and the
// onboarding steps, neither stored between starts) and `timeMachine` (the
// choices and jobs of a transfer from the earlier data system, stored under
// "time_machine" so that a restart during a transfer resumes it).
//
// user actions:
//   setUser(record | null)         replaces the record (null: none)
//   updateUser(partial)            sets the record when there is none, else
//                                  merges the fields over it
//   setOnboardingSteps(list|null)  replaces the steps (null: empty)
//   updateOnboardingSteps(partial) merges into the step with the same id
// timeMachine actions:
//   setDomains(list), setMergeDomain(bool), selectDomains(ids),
//   toggleSelectDomain(id), setJobIds(list); ids are kept as strings.
//   setEndedJobIds(list), setTransferCheck(text): the transfer page's
//   watch (time_machine_flow.h), not stored.
#pragma once

#include <memory>

#include "corvexa/engine/store/selectors.h"
#include "corvexa/engine/store/slice.h"

namespace corvexa::engine {

std::unique_ptr<Slice> makeUserSlice();
std::unique_ptr<Slice> makeTimeMachineSlice();

// Selectors over the onboarding steps:
//   getTutorialSteps               steps with includeInTutorial
//   getNonTutorialOnboardingSteps  the others
//   getOnboardingStepByKey(key)    the first step with that key, or null
//                                  (args: the key, or {"key": …})
void addOnboardingSelectors(SelectorRegistry& registry);

}  // namespace corvexa::engine
