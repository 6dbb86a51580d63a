// Onboarding steps: the catalogue of steps every user has (titles,
// descriptions, whether a step belongs to the checklist) and each user's
// completions, one row per user and step in "onboarding_steps".
//
// Every user has every step of the catalogue: the rows are made when the
// account is, and a step added to the catalogue later is made the first time
// the user's steps are read or it is completed.
//
// Completing is idempotent: a completed step keeps its first completion
// time. Completing CORVEXA_AI_V2 (the guided set-up) also completes
// initial_kb_creation, so that a user who finished the set-up is not sent
// back to it at every start.
//
// OnboardingSteps works on one borrowed connection and belongs to its thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvexa/model/records/onboarding_step.h"
#include "corvexa/model/status.h"
#include "corvexa/server/db/connection.h"

namespace corvexa::server {

struct CatalogueStep {
  const char* key;
  const char* title;
  const char* description;
  bool inTutorial;             // part of the checklist
  bool needsBrowserExtension;  // only in the checklist where the extension exists
};

// The steps in the order they are answered.
const std::vector<CatalogueStep>& onboardingCatalogue();

// What the catalogue's texts depend on.
struct OnboardingOptions {
  std::string introVideoUrl;  // the description of GET_TO_KNOW_CORVEXA
  bool browserExtension = false;
};

class OnboardingSteps {
 public:
  OnboardingSteps(db::Connection& connection, OnboardingOptions options)
      : db_(connection), options_(std::move(options)) {}

  // Makes the rows of every catalogue step the user lacks. Runs inside the
  // caller's transaction when there is one.
  Status seed(std::string_view userId);

  // The user's steps in catalogue order.
  Result<std::vector<OnboardingStepDTO>> list(std::string_view userId);

  // Completes the user's step named by its key or by its id and gives it;
  // nullopt for a key not in the catalogue or an id that is not one of this
  // user's steps. Opens its own write transaction.
  Result<std::optional<OnboardingStepDTO>> complete(std::string_view userId,
                                                    std::string_view idOrKey,
                                                    const std::string& now);

  // Completes every step the user has not completed yet, so the account is
  // one that went through the whole set-up (the seed command's demo
  // accounts); steps completed before keep their time. Opens its own write
  // transaction.
  Status completeAll(std::string_view userId, const std::string& now);

 private:
  OnboardingStepDTO toDto(const CatalogueStep& step, std::string id,
                          std::optional<std::string> completedAt) const;
  Status markCompleted(std::string_view userId, std::string_view key, const std::string& now);

  db::Connection& db_;
  OnboardingOptions options_;
};

}  // namespace corvexa::server
