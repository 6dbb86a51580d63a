// The rules of the migration pages and of the onboarding checklist, popovers
// and banner, as store operations and selectors. The pages only draw what
// these give and call them.
//
// Migration operations (each answers {"result", "reports"}):
//   chooseConvertOption({merge})   the options page's "Continue": with no
//       domains gives {"error": "You don't have any domain on Zelph"};
//       combined sets mergeDomains true, clears jobIds and gives
//       {"route": "select-domains"}; separate queues one transfer per domain
//       and, when jobs came back, sets mergeDomains false and jobIds and
//       gives {"route": "transferring-domains"}, else clears jobIds and
//       gives {"route": null}.
//   toggleSelectAllDomains()   selects every domain, or none when all are.
//   saveMindAndTransfer({name, thumbnail})   "Minimum 3 characters" for a
//       shorter (trimmed) name, nothing sent: gives {"error": …}. Else one
//       combined transfer of the selected domains; a failure or a reply
//       without jobId clears jobIds and gives {"route": null}; otherwise
//       jobIds = [jobId] and {"route": "transferring-domains"}.
//   watchTransfer()   follows the stored jobIds: every pending job's status
//       asked at once, then 5000 ms until the next round; a job reported
//       completed, failed or "Job not found" has ended (by the reply's id).
//       When none is pending (or there were none), clears jobIds and gives
//       {"route": "finished"} 1000 ms later. A failed status request stops
//       and gives {"route": null, "checkFailed": true}; transferCheck then
//       reads "failed" and the page offers "Try again", which calls this
//       again. A new call replaces one still waiting.
//   finishMigration()   reads the steps, completes initial_kb_creation when
//       present, gives {"reload": "/"}.
//
// Migration selectors (reading `timeMachine`):
//   getTransferProgress   100 with no jobs; 30 combined / 10 separate while
//       none has ended; else ended × 100 / all, rounded.
//   getDomainSelection    {allSelected, selectedCount, canContinue}
//   getMindNameError(name)   "Minimum 3 characters" or null
//   getTransferCheck      "idle", "polling", "failed" or "done"
//
// Onboarding (reading `user`):
//   getChecklist   {visible, progress, count, steps: [{id, key, title, icon,
//       isCompleted, hasAction}]}: progress = completed × 100 / steps,
//       hidden with no step or at 100; icon "/ic-onboarding-quillarion.png"
//       when a step has none; every open step but SAVE_VIA_IO has "GO".
//   isOnboardingStepOpen(key)   true unless the step is stored completed.
//   getIntroVideo   the banner's address: the GET_TO_KNOW_CORVEXA step's
//       description when it is an http(s) address, else "/".
//   runChecklistAction({key, slug, extensionUrl})   what "GO" does:
//       {"navigate": path} | {"query": {new: …}} | {"openLink": url} |
//       {"navigate": path, "followUp": true} | null. For a follow-up the page
//       calls checklistFollowUp({key}) after navigating; it gives
//       {"query": {"new": "area"}} 500 ms later on the engine's clock.
#pragma once

#include <vector>

#include "corvexa/engine/operations/client_services.h"
#include "corvexa/engine/operations/content_operations.h"
#include "corvexa/engine/store/selectors.h"

namespace corvexa::engine::operations {

inline constexpr int64_t kTransferPollMs = 5000;
inline constexpr int64_t kTransferFinishMs = 1000;
inline constexpr int64_t kChecklistFollowUpMs = 500;
inline constexpr size_t kMindNameMinLength = 3;

inline constexpr const char* kNoDomains = "You don't have any domain on Zelph";
inline constexpr const char* kMinimumThreeCharacters = "Minimum 3 characters";
inline constexpr const char* kDefaultStepIcon = "/ic-onboarding-quillarion.png";

// The progress of a transfer (see getTransferProgress).
int transferProgress(size_t jobs, size_t ended, bool merge);
// The error of a mind's name, or empty.
const char* mindNameError(std::string_view name);

// The operations above, sharing one transfer watch; call once per
// ClientServices.
std::vector<NamedStoreOperation> timeMachineFlowOperations();
void addTimeMachineFlowSelectors(SelectorRegistry& registry);

}  // namespace corvexa::engine::operations
