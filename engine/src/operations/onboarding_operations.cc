// The onboarding step operations (useWebOnboarding): read the steps, and
// mark one done once.
#include <memory>

#include "corvexa/engine/services/user.h"
#include "corvexa/engine/store/merge.h"
#include "operation_support.h"

namespace corvexa::engine::operations {
namespace {

constexpr const char* kGetFailed = "Failed to get onboarding step";
constexpr const char* kCompleteFailed = "Failed to complete onboarding step";

using namespace support;

const json::Value* storedSteps(OperationEnv& env) {
  const json::Value* steps = storeField(env, "user", "onboardingSteps");
  return steps && steps->IsArray() ? steps : nullptr;
}

// The stored step whose key or id is `idOrKey` (copied), or null.
json::Document findStep(OperationEnv& env, const std::string& idOrKey) {
  json::Document found;
  if (const json::Value* steps = storedSteps(env)) {
    for (const auto& step : steps->GetArray()) {
      if (json::getString(step, "key") == idOrKey || idText(json::member(step, "id")) == idOrKey) {
        found = json::copyDocument(step);
        break;
      }
    }
  }
  return found;
}

// Merges an answered step into the store: into the step with its id, or
// after the others when none has it.
void storeStep(OperationEnv& env, const json::Value& step) {
  if (!step.IsObject()) return;
  std::string id = idText(json::member(step, "id"));
  if (id.empty()) return;
  if (const json::Value* steps = storedSteps(env)) {
    for (const auto& s : steps->GetArray()) {
      if (idText(json::member(s, "id")) == id) {
        env.store.dispatch("user/updateOnboardingSteps", step);
        return;
      }
    }
    json::Document next = json::copyDocument(*steps);
    next.PushBack(json::deepCopy(step, next.GetAllocator()), next.GetAllocator());
    env.store.dispatch("user/setOnboardingSteps", next);
  }
}

}  // namespace

// getOnboardingSteps: reads the steps into the store and gives them. A
// failure reports "Failed to get onboarding step", stores an empty list and
// gives nothing; an answer with `err` reports the same text.
void getOnboardingSteps(OperationEnv& env, const json::Value&, MessageCallback report, Give give) {
  Give done = whileBusy(env, "webOnboarding", "get-onboarding-step", std::move(give));
  auto fail = [&env, report, done] {
    reportError(report, kGetFailed);
    env.store.dispatch("user/setOnboardingSteps", json::Value(rapidjson::kArrayType));
    done("null");
  };
  auto user = User::create(env.api);
  if (!user.isOk()) return fail();
  user->getOnboardingSteps([&env, report, done, fail](ApiResult result) {
    if (!result.ok()) return fail();
    if (result.response->err()) reportError(report, kGetFailed);
    const json::Value& data = result.response->data();
    json::Value empty(rapidjson::kArrayType);
    const json::Value& steps = data.IsArray() ? data : empty;
    env.store.dispatch("user/setOnboardingSteps", steps);
    done(json::stringify(steps));
  });
}

// completeOnboarding (id or key, or {key} / {id}): gives true at once, without
// a request, when the stored step is completed. Otherwise marks it completed
// in the store, sends the completion and merges the answer; a refusal reports
// "Failed to complete onboarding step" and the step stays marked.
void completeOnboarding(OperationEnv& env, const json::Value& args, MessageCallback report,
                        Give give) {
  std::string idOrKey = args.IsString() ? std::string(args.GetString(), args.GetStringLength())
                                        : json::getString(args, "key", json::getString(args, "id"));
  if (idOrKey.empty()) return give("null");
  json::Document step = findStep(env, idOrKey);
  if (step.IsObject() && json::getBool(step, "isCompleted")) return give("true");
  Give done = whileBusy(env, "webOnboarding", "complete-onboarding-step", std::move(give));
  if (step.IsObject()) {
    env.store.dispatch("user/updateOnboardingSteps", json::ObjectBuilder()
                                                         .value("id", memberOrNull(step, "id"))
                                                         .boolean("isCompleted", true)
                                                         .take());
  }
  auto user = User::create(env.api);
  if (!user.isOk()) {
    reportError(report, kCompleteFailed);
    return done("null");
  }
  user->completeOnboardingStep(idOrKey, [&env, report, done](ApiResult result) {
    if (!result.ok()) {
      reportError(report, kCompleteFailed);
      return done("null");
    }
    if (result.response->err()) reportError(report, kCompleteFailed);
    const json::Value& data = result.response->data();
    storeStep(env, data);
    done(json::stringify(data));
  });
}

}  // namespace corvexa::engine::operations
