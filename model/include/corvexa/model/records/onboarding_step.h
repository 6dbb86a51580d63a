// OnboardingStepDTO: one of a user's onboarding steps with its completion.
//
//   id, key            string   (keys: see kOnboardingStepKeys)
//   title, description string   description of GET_TO_KNOW_CORVEXA is the
//                               address of the introduction video
//   question           string
//   icon               string | null
//   isCompleted        boolean
//   completedAt        string | null
//   includeInTutorial  boolean  the step belongs to the checklist
//
// Members it does not know are kept in `extra` and written back.
#pragma once

#include <optional>
#include <string>

#include "corvexa/model/json/json.h"
#include "corvexa/model/status.h"

namespace corvexa {

// Every onboarding step key, as the server writes them.
inline constexpr const char* kOnboardingStepKeys[] = {
    "ASSIGN_AREA",
    "CREATE_NOTE",
    "CREATE_NEW_AREA",
    "CREATE_RESOURCE",
    "ACCEPT_AI_SUGGESTION",
    "ASK_AI_QUESTION",
    "INSTALL_IO",
    "SAVE_VIA_IO",
    "MIND_VS_AREA_POPUP",
    "ORGANIZE_YOUR_ITEMS_POPUP",
    "INTRODUCING_AREAS_POPUP",
    "SMART_AREA_SUGGESTIONS_POPUP",
    "AREA_INSIGHT_PANEL_POPUP",
    "AREA_RELATIONS_POPUP",
    "SEE_CONNECTIONS",
    "GET_TO_KNOW_CORVEXA",
    "initial_kb_creation",
    "migrate_using_time_machine",
    "CORVEXA_AI_V2",
};

struct OnboardingStepDTO {
  std::string id;
  std::string key;
  std::string title;
  std::string description;
  std::string question;
  std::optional<std::string> icon;
  bool isCompleted = false;
  std::optional<std::string> completedAt;
  bool includeInTutorial = false;
  json::Document extra;  // unknown members
};

Result<OnboardingStepDTO> onboardingStepFromJson(const json::Value& value);
void writeOnboardingStep(json::Writer& writer, const OnboardingStepDTO& step);

}  // namespace corvexa
