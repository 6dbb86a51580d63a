// Seeding: a user and minds full of realistic content, for demonstrations,
// tests and benchmarks. Each mind gets notes and links (some of them
// pending suggestions of the assistant), areas (some pending), memberships
// (in force, pending and declined) and relations (half of them mentions).
// The user's onboarding is completed, so the client opens the minds rather
// than the guided set-up, unless SeedOptions::fresh asks otherwise.
//
// The content is drawn from a pseudo-random generator with a given seed, so
// the same options make the same shape of mind (ids and times differ).
//
// Not thread-safe: one connection, one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvexa/model/status.h"
#include "corvexa/server/app/app_context.h"
#include "corvexa/server/db/connection.h"

namespace corvexa::server {

struct MindSize {
  int items = 200;
  int areas = 12;
  // Memberships, capped at one per area and item.
  int memberships = 400;
  int relations = 300;
};

struct SeedOptions {
  std::string email;
  std::string password;  // used when the account is made; an existing one keeps its own
  int minds = 1;
  MindSize size;
  std::string mindName = "Seeded mind";  // the minds are "<name>", "<name> 2", …
  uint32_t randomSeed = 1;
  // Leave the user's onboarding steps as they are: a new account then starts
  // with the guided set-up. Otherwise every step is marked completed.
  bool fresh = false;
};

struct SeededMind {
  std::string id;
  int items = 0;
  int areas = 0;
  int memberships = 0;
  int relations = 0;
  int pendingItems = 0;
  int pendingAreas = 0;
  int pendingMemberships = 0;
};

struct SeedResult {
  std::string userId;
  std::string email;
  bool userCreated = false;
  std::vector<SeededMind> minds;
};

// Finds or makes the user (a password account), adds the minds, each in one
// transaction, then completes the user's onboarding unless `options.fresh`.
// kInvalidArgument for an invalid address, a password the
// sign-up would refuse, or sizes out of range.
Result<SeedResult> seedMinds(const AppContext& context, db::Connection& db,
                             const SeedOptions& options);

// One line of JSON: {"userId", "email", "userCreated", "minds": [{"id",
// "items", "areas", "memberships", "relations", "pendingItems",
// "pendingAreas", "pendingMemberships"}]}.
std::string seedResultJson(const SeedResult& result);

// The seed subcommand: `args` are what follows "seed" on the command line
// (its own flags, then any server setting such as --data-dir). Prints the
// result line to stdout; gives the process's exit code (0, 1 when seeding
// fails, 2 for bad flags).
int runSeedCommand(const std::vector<std::string>& args,
                   const std::function<std::optional<std::string>(const char*)>& env);

}  // namespace corvexa::server
