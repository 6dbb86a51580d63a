// The transfer of a user's domains of the earlier data system into minds, as
// background jobs (table "migration_job", run through the JobQueue):
//
//   POST /core/time-machine/transfer/domains
//        {domainUuids: [..], kbInput?: {name, thumbnail}}   → {jobId}
//        combined (kbInput given: every domain becomes an area of one new
//        mind) or separate (one domain, which becomes a mind of its own).
//        400 for an empty list, several domains without kbInput, a name under
//        3 characters or a picture that is not the server's; 409, with no job
//        made, when a domain is not the caller's, already transferred or
//        already in a job. Queuing reserves the domains and completes the
//        step migrate_using_time_machine.
//   GET  /core/time-machine/job/{id}  → {id, status}: waiting, active,
//        completed or failed; "Job not found" (200) for an id that is not
//        one of the caller's jobs.
//
// A job runs in one write transaction: its mind(s), areas, items, links,
// files, memberships and relations appear together with the domains marked
// transferred, or not at all. Files are copied into the upload store first
// and removed again when the transaction does not commit. A job that fails
// is marked failed and its domains are offered again. A job whose process
// died is taken up again (JobQueue) and, finding nothing committed, runs
// from the start; one that had committed is not run twice.
#pragma once

#include <string>

#include "corvexa/model/status.h"
#include "corvexa/server/app/app_context.h"
#include "corvexa/server/db/connection.h"
#include "corvexa/server/http/router.h"
#include "corvexa/server/jobs/job_runner.h"

namespace corvexa::server {

// The kind of the queue's jobs that run transfers.
inline constexpr const char* kLegacyTransferJobKind = "legacy-transfer";

void addLegacyTransferRoutes(Router& router, const AppContext& context);

// Registers the handler of transfer jobs with `runner`.
void handleLegacyTransfers(JobRunner& runner, const AppContext& context);

// Runs the transfer job `jobId` (its migration_job row) on `connection`.
// OK also when the job failed (it is then marked failed); a failure status
// only when the database could not be used, so the queue tries again later.
Status runLegacyTransfer(db::Connection& connection, const AppContext& context,
                         const std::string& jobId);

}  // namespace corvexa::server
