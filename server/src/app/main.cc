// corvexa-server: serves the core API and the built web client.
// `corvexa-server seed …` instead fills the database with minds for a user
// and prints what it made (see mind_seed.h); `migrate` and `copy-database`
// are the operator's commands (see operator_commands.h).
//
// Prints "Corvexa server listening on http://HOST:PORT" on stdout once it
// accepts connections (tools wait for that line), and stops cleanly on SIGINT
// or SIGTERM. Exit codes: 0 after a clean stop, 1 when it cannot start, 2 for
// bad settings.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>

#include "corvexa/server/app/operator_commands.h"
#include "corvexa/server/app/server.h"
#include "corvexa/server/app/settings.h"
#include "corvexa/server/minds/mind_seed.h"

using namespace corvexa::server;

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto env = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
  };
  if (!args.empty() && args.front() == "seed") {
    return runSeedCommand(std::vector<std::string>(args.begin() + 1, args.end()), env);
  }
  if (!args.empty() && args.front() == "migrate") {
    return runMigrateCommand(std::vector<std::string>(args.begin() + 1, args.end()), env);
  }
  if (!args.empty() && args.front() == "copy-database") {
    return runCopyDatabaseCommand(std::vector<std::string>(args.begin() + 1, args.end()), env);
  }
  if (!args.empty() && args.front() == "legacy-import") {
    return runLegacyImportCommand(std::vector<std::string>(args.begin() + 1, args.end()), env);
  }
  auto outcome = parseSettings(args, env);
  if (auto* help = std::get_if<SettingsHelp>(&outcome)) {
    std::fputs(help->text.c_str(), stdout);
    return 0;
  }
  if (auto* error = std::get_if<SettingsError>(&outcome)) {
    std::fprintf(stderr, "corvexa-server: %s\n", error->message.c_str());
    return 2;
  }
  Settings settings = std::get<Settings>(outcome);

  // Block the stop signals before any thread exists: every thread inherits
  // the mask, and only this thread receives them, in sigwait below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  Server server(settings);
  corvexa::Status s = server.open();
  if (!s.isOk()) {
    std::fprintf(stderr, "corvexa-server: %s\n", s.message().c_str());
    return 1;
  }
  if (!server.app().webClient().isBuilt()) {
    std::fprintf(stderr, "corvexa-server: no index.html in %s; serving the API only\n",
                 settings.webDir.c_str());
  }
  s = server.start();
  if (!s.isOk()) {
    std::fprintf(stderr, "corvexa-server: %s\n", s.message().c_str());
    return 1;
  }
  std::printf("Corvexa server listening on %s\n", server.url().c_str());
  std::fflush(stdout);

  int signal = 0;
  sigwait(&stopSignals, &signal);
  std::fprintf(stderr, "corvexa-server: %s received, stopping\n",
               signal == SIGINT ? "SIGINT" : "SIGTERM");
  server.stop();
  return 0;
}
