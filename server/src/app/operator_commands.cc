/*
 * Runs the operator commands migrate, copy-database and legacy-import, from argument list to exit
 * code. A command picks out its own options and hands the rest to parseSettings, so the server's
 * settings work here too; the database is then resolved as the server does it, opened and worked
 * on. Bad arguments or settings give 2, work that fails gives 1, and success or help gives 0.
 * Errors go to stderr, results to stdout.
 */
#include "corvexa/server/app/operator_commands.h"

#include <cinttypes>
#include <cstdio>

#include "corvexa/server/app/server.h"
#include "corvexa/server/app/settings.h"
#include "corvexa/server/db/database_copy.h"
#include "corvexa/server/db/migrations.h"
#include "corvexa/server/migration/legacy_export.h"

namespace corvexa::server {
namespace {

constexpr const char* kCopyHelp =
    "Usage: corvexa-server copy-database --from URL --to URL "
    "[--database-password-file FILE]\n"
    "\n"
    "Copies every table of one database into another that holds no rows yet,\n"
    "e.g. --from sqlite:var/corvexa.db --to postgresql://corvexa@db.example/corvexa,\n"
    "then checks each table's row count and checksum. The source must be at this\n"
    "server's schema version (corvexa-server migrate); the destination is migrated.\n"
    "A PostgreSQL password comes from CORVEXA_DATABASE_PASSWORD or the file.\n";

// The settings of `url` with the password of the environment or file.
Result<db::DatabaseUrl> withPassword(const std::string& url, const Settings& settings) {
  // Works on a copy, so source and destination can be resolved in turn from the same settings.
  // resolveDatabase applies the password to PostgreSQL addresses only; when both ends are
  // PostgreSQL, both get the same one.
  Settings one = settings;
  one.databaseUrl = url;
  return resolveDatabase(one);
}

}  // namespace

// Brings the database to this server's schema and prints the version reached. With nothing left to
// apply it still reports the version, so it also serves to ask for it.
int runMigrateCommand(const std::vector<std::string>& args, const EnvLookup& env) {
  auto outcome = parseSettings(args, env);
  if (std::holds_alternative<SettingsHelp>(outcome)) {
    std::fputs(
        "Usage: corvexa-server migrate [server settings]\n\nApplies the schema migrations the "
        "database lacks and exits.\n",
        stdout);
    return 0;
  }
  if (auto* error = std::get_if<SettingsError>(&outcome)) {
    std::fprintf(stderr, "corvexa-server migrate: %s\n", error->message.c_str());
    return 2;
  }
  const Settings& settings = std::get<Settings>(outcome);
  // Without a database address the database is a SQLite file in the data directory, which must
  // exist before the file can be created.
  if (settings.databaseUrl.empty()) {
    Status s = makePrivateDirectory(settings.dataDir);
    if (!s.isOk()) {
      std::fprintf(stderr, "corvexa-server migrate: %s\n", s.message().c_str());
      return 1;
    }
  }
  auto url = resolveDatabase(settings);
  if (!url.isOk()) {
    std::fprintf(stderr, "corvexa-server migrate: %s\n", url.status().message().c_str());
    return 2;
  }
  auto db = db::openDatabase(url.value());
  // Each step runs only when the one before it succeeded; otherwise its status is carried along,
  // so the single check below reports the first failure.
  Status s = db.isOk() ? db::migrate(*db.value(), db::schemaMigrations()) : db.status();
  auto version = s.isOk() ? db::schemaVersion(*db.value()) : Result<int>(s);
  if (!version.isOk()) {
    std::fprintf(stderr, "corvexa-server migrate: %s\n", version.status().message().c_str());
    return 1;
  }
  std::printf("%s is at schema version %d\n", url.value().display().c_str(), version.value());
  return 0;
}

// Copies one database into another, printing a line per table as its result comes in. Both
// addresses are resolved and compared before either database is opened, so a mistake in the
// arguments touches neither.
int runCopyDatabaseCommand(const std::vector<std::string>& args, const EnvLookup& env) {
  std::string from, to;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kCopyHelp, stdout);
      return 0;
    }
    // Accepts "--from URL" as well as "--from=URL". A "--from" or "--to" that ends the line has no
    // value; it falls through to the settings, and the check after the loop reports the address as
    // missing.
    if ((a == "--from" || a == "--to") && i + 1 < args.size()) {
      (a == "--from" ? from : to) = args[++i];
    } else if (a.rfind("--from=", 0) == 0) {
      // 7 is the length of "--from="; "--to=" below has 5.
      from = a.substr(7);
    } else if (a.rfind("--to=", 0) == 0) {
      to = a.substr(5);
    } else {
      rest.push_back(a);
    }
  }
  if (from.empty() || to.empty()) {
    std::fputs("corvexa-server copy-database: --from and --to are required (see --help)\n", stderr);
    return 2;
  }
  // The remaining arguments are ordinary server settings, of which the password and its file
  // matter here; a database address among them is replaced by --from and --to.
  auto outcome = parseSettings(rest, env);
  if (auto* error = std::get_if<SettingsError>(&outcome)) {
    std::fprintf(stderr, "corvexa-server copy-database: %s\n", error->message.c_str());
    return 2;
  }
  if (!std::holds_alternative<Settings>(outcome)) {
    std::fputs(kCopyHelp, stdout);
    return 0;
  }
  const Settings& settings = std::get<Settings>(outcome);
  auto source = withPassword(from, settings);
  auto destination = withPassword(to, settings);
  // The source is checked first, so when both addresses are bad its error is the one shown.
  for (const auto* url : {&source, &destination}) {
    if (!url->isOk()) {
      std::fprintf(stderr, "corvexa-server copy-database: %s\n", url->status().message().c_str());
      return 2;
    }
  }
  if (source.value().display() == destination.value().display()) {
    std::fputs("corvexa-server copy-database: --from and --to name the same database\n", stderr);
    return 2;
  }
  auto a = db::openDatabase(source.value());
  // When the source fails to open, the destination is not tried and takes over the source's
  // status.
  auto b = a.isOk() ? db::openDatabase(destination.value()) : a.status();
  if (!a.isOk() || !b.isOk()) {
    std::fprintf(stderr, "corvexa-server copy-database: %s\n",
                 (a.isOk() ? b.status() : a.status()).message().c_str());
    return 1;
  }
  // Gathered across tables by the callback: a mismatch does not stop the copy, so the operator
  // sees the state of each table before the command fails.
  bool allVerified = true;
  auto copied = db::copyDatabase(*a.value(), *b.value(), [&](const db::TableCopy& t) {
    allVerified = allVerified && t.verified();
    std::printf("%-24s %8" PRId64 " rows  checksum %016" PRIx64 "  %s\n", t.table.c_str(), t.rows,
                t.sourceChecksum, t.verified() ? "verified" : "MISMATCH");
  });
  if (!copied.isOk()) {
    std::fprintf(stderr, "corvexa-server copy-database: %s\n", copied.status().message().c_str());
    // kInvalidArgument means that the databases named do not suit a copy, which counts as a usage
    // error; other failures happened during the work.
    return copied.status().code() == Status::Code::kInvalidArgument ? 2 : 1;
  }
  // A copy that ran to its end but differs from its source must still fail, so that a script does
  // not switch over to it.
  if (!allVerified) {
    std::fputs("corvexa-server copy-database: the copy differs from the source\n", stderr);
    return 1;
  }
  std::printf("copied %zu tables from %s to %s\n", copied.value().size(),
              source.value().display().c_str(), destination.value().display().c_str());
  return 0;
}

// Imports one export file for one user. The file is read and checked in full before the data
// directory or database is touched, so a malformed file does not even cause a migration.
int runLegacyImportCommand(const std::vector<std::string>& args, const EnvLookup& env) {
  constexpr const char* kHelp =
      "Usage: corvexa-server legacy-import --user USER_ID EXPORT.json [server settings]\n"
      "\n"
      "Imports an export of the earlier data system for the user, who can then\n"
      "transfer its domains (docs/formats/legacy-export.md). A file that breaks\n"
      "the format is refused with its line and the reason; nothing is imported.\n";
  std::string user, file;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (a == "--user" && i + 1 < args.size()) {
      user = args[++i];
    } else if (a.rfind("--user=", 0) == 0) {
      user = a.substr(7);
    } else if (a.rfind("--", 0) != 0 && file.empty()) {
      file = a;
    } else {
      // Unknown options are kept for parseSettings together with their values. For "--option value
      // export.json" both "--option" and "value" are moved to rest, and "export.json" is left to
      // be the file; without this step "value" would be taken for it. "--option=value" is complete
      // in itself and takes nothing more.
      rest.push_back(a);
      // A setting's value follows it as the next argument.
      if (a.find('=') == std::string::npos && i + 1 < args.size() &&
          args[i + 1].rfind("--", 0) != 0) {
        rest.push_back(args[++i]);
      }
    }
  }
  if (user.empty() || file.empty()) {
    std::fputs(
        "corvexa-server legacy-import: --user and an export file are required (see --help)\n",
        stderr);
    return 2;
  }
  auto outcome = parseSettings(rest, env);
  if (auto* error = std::get_if<SettingsError>(&outcome)) {
    std::fprintf(stderr, "corvexa-server legacy-import: %s\n", error->message.c_str());
    return 2;
  }
  if (!std::holds_alternative<Settings>(outcome)) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  const Settings& settings = std::get<Settings>(outcome);
  std::string text;
  {
    // Opened in binary mode so the parser sees the file's exact bytes.
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) {
      std::fprintf(stderr, "corvexa-server legacy-import: cannot read %s\n", file.c_str());
      return 1;
    }
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
    std::fclose(in);
  }
  ExportReading reading = readLegacyExport(text);
  if (!reading.ok) {
    // Path, line and reason are joined in the style of a compiler message, so the operator can go
    // straight to the faulty line.
    std::fprintf(stderr, "corvexa-server legacy-import: %s:%d: %s; nothing imported\n",
                 file.c_str(), reading.problem.line, reading.problem.reason.c_str());
    return 1;
  }
  // Needed only for the default SQLite file, as in migrate.
  if (settings.databaseUrl.empty()) {
    Status made = makePrivateDirectory(settings.dataDir);
    if (!made.isOk()) {
      std::fprintf(stderr, "corvexa-server legacy-import: %s\n", made.message().c_str());
      return 1;
    }
  }
  auto url = resolveDatabase(settings);
  if (!url.isOk()) {
    std::fprintf(stderr, "corvexa-server legacy-import: %s\n", url.status().message().c_str());
    return 2;
  }
  auto db = db::openDatabase(url.value());
  // The import needs the current tables, so an older or new database is migrated first. That
  // migration stays even when the import after it is refused.
  Status s = db.isOk() ? db::migrate(*db.value(), db::schemaMigrations()) : db.status();
  if (!s.isOk()) {
    std::fprintf(stderr, "corvexa-server legacy-import: %s\n", s.message().c_str());
    return 1;
  }
  // The time is taken once and passed in, so the whole import works from a single timestamp.
  auto summary = importLegacyExport(*db.value(), user, reading.data, isoTime(systemNowMs()));
  if (!summary.isOk()) {
    std::fprintf(stderr, "corvexa-server legacy-import: %s; nothing imported\n",
                 summary.status().message().c_str());
    return 1;
  }
  const ImportSummary& done = summary.value();
  std::printf("imported %zu domains, %zu items, %zu edges and %zu files for user %s\n",
              done.domains, done.nodes, done.edges, done.files, user.c_str());
  return 0;
}

}  // namespace corvexa::server
