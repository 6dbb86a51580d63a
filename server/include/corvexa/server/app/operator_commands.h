// The operator's commands of corvexa-server, beside serving:
//
//   corvexa-server migrate [server settings]
//       applies the schema migrations the database lacks and exits (for a
//       deployment step that runs before the new processes start)
//   corvexa-server copy-database --from URL --to URL
//       copies a whole database into an empty one (a single-user SQLite
//       installation into a team's PostgreSQL), then verifies every table by
//       its row count and checksum
//   corvexa-server legacy-import --user <user id> <export.json>
//       imports an export of the earlier data system for a user, who can
//       then transfer its domains (docs/formats/legacy-export.md); a file
//       that breaks the format is refused with its line and the reason,
//       and nothing is imported
//
// A PostgreSQL password comes from CORVEXA_DATABASE_PASSWORD or the
// --database-password-file, as for the server. Exit codes: 0 done, 1 failed
// (nothing changed by a failed copy), 2 bad arguments.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvexa::server {

using EnvLookup = std::function<std::optional<std::string>(const char*)>;

// `args` without the command's own name.
int runMigrateCommand(const std::vector<std::string>& args, const EnvLookup& env);
int runCopyDatabaseCommand(const std::vector<std::string>& args, const EnvLookup& env);
int runLegacyImportCommand(const std::vector<std::string>& args, const EnvLookup& env);

}  // namespace corvexa::server
