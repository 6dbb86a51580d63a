/*
 * Converts an onboarding step between JSON and OnboardingStepDTO. Reading checks the type of the
 * known members and collects the others in step.extra; writing puts extra after the known members,
 * so unknown members survive a round trip.
 */
#include "corvexa/model/records/onboarding_step.h"

#include "corvexa/model/records/record_json.h"

namespace corvexa {

Result<OnboardingStepDTO> onboardingStepFromJson(const json::Value& value) {
  if (!value.IsObject()) return Status::invalidArgument("onboarding step must be an object");
  OnboardingStepDTO step;
  // The braced list is complete before the loop starts, so the nine reads have run by the first
  // check, and the error returned is the first in list order. An absent string or boolean keeps
  // the DTO's initial value.
  for (Status s :
       {records::readString(value, "id", step.id), records::readString(value, "key", step.key),
        records::readString(value, "title", step.title),
        records::readString(value, "description", step.description),
        records::readString(value, "question", step.question),
        records::readNullableString(value, "icon", step.icon),
        records::readBool(value, "isCompleted", step.isCompleted),
        records::readNullableString(value, "completedAt", step.completedAt),
        records::readBool(value, "includeInTutorial", step.includeInTutorial)}) {
    if (!s.isOk()) return s;
  }
  // These names must match the members read above: one left out would also land in extra and be
  // written twice.
  records::keepUnknown(value,
                       {"id", "key", "title", "description", "question", "icon", "isCompleted",
                        "completedAt", "includeInTutorial"},
                       step.extra);
  return step;
}

void writeOnboardingStep(json::Writer& w, const OnboardingStepDTO& step) {
  w.StartObject();
  w.Key("id");
  w.String(step.id);
  w.Key("key");
  w.String(step.key);
  w.Key("title");
  w.String(step.title);
  w.Key("description");
  w.String(step.description);
  w.Key("question");
  w.String(step.question);
  w.Key("icon");
  // An unset icon is written as null, not left out.
  records::writeNullableString(w, step.icon);
  w.Key("isCompleted");
  w.Bool(step.isCompleted);
  w.Key("completedAt");
  records::writeNullableString(w, step.completedAt);
  w.Key("includeInTutorial");
  w.Bool(step.includeInTutorial);
  records::writeExtra(w, step.extra);
  w.EndObject();
}

}  // namespace corvexa
