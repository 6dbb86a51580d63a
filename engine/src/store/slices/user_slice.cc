// The `user` slice and the onboarding step selectors.
#include "corvexa/engine/slices/account_slices.h"
#include "corvexa/engine/store/json_slice.h"
#include "corvexa/engine/store/merge.h"
#include "corvexa/engine/store/store.h"

namespace corvexa::engine {
namespace {

class UserSlice : public JsonSlice {
 public:
  UserSlice()
      : JsonSlice("user", "user", 0,
                  {
                      {"user", "", false, checks::isObject},
                      {"onboardingSteps", "[]", false, checks::isArray},
                  }) {}

  bool reduce(std::string_view action, const json::Value& payload, const ActionContext&) override {
    if (action == "setUser") return payload.IsObject() ? set("user", payload) : unset("user");
    if (action == "updateUser") {
      if (!payload.IsObject()) return false;
      const json::Value* current = get("user");
      if (!current) return set("user", payload);
      json::Document merged;
      json::Value value = mergeRecord(*current, payload, merged.GetAllocator());
      return set("user", value);
    }
    if (action == "setOnboardingSteps") {
      if (payload.IsNull()) return set("onboardingSteps", json::Value(rapidjson::kArrayType));
      return set("onboardingSteps", payload);
    }
    if (action == "updateOnboardingSteps") return updateStep(payload);
    return false;
  }

 private:
  // Changes the first step whose id matches, working on a copy of the list. An unknown id returns
  // false and adds no step.
  bool updateStep(const json::Value& partial) {
    std::string id = idText(json::member(partial, "id"));
    const json::Value* steps = get("onboardingSteps");
    if (id.empty() || !steps || !steps->IsArray()) return false;
    json::Document next;
    next.CopyFrom(*steps, next.GetAllocator());
    bool found = false;
    for (auto& step : next.GetArray()) {
      if (idText(json::member(step, "id")) != id) continue;
      step = mergeRecord(step, partial, next.GetAllocator());
      found = true;
      break;
    }
    return found && set("onboardingSteps", next);
  }
};

// The reference may point into the slice, so use it before the slice changes. A missing slice or
// field reads as an empty list.
const json::Value& steps(const Store& store) {
  static const json::Value kEmpty(rapidjson::kArrayType);
  const auto* slice = dynamic_cast<const JsonSlice*>(store.slice("user"));
  const json::Value* v = slice ? slice->get("onboardingSteps") : nullptr;
  return v && v->IsArray() ? *v : kEmpty;
}

std::string stepsWhere(const Store& store, bool inTutorial) {
  json::Writer w;
  w.StartArray();
  for (const auto& step : steps(store).GetArray()) {
    // Both selectors share this comparison, so each step lands in exactly one of their lists.
    if (json::getBool(step, "includeInTutorial") == inTutorial) w.value(step);
  }
  w.EndArray();
  return w.str();
}

}  // namespace

std::unique_ptr<Slice> makeUserSlice() { return std::make_unique<UserSlice>(); }

void addOnboardingSelectors(SelectorRegistry& registry) {
  registry.add("getTutorialSteps", {"user"},
               [](const Store& store, const json::Value&) { return stepsWhere(store, true); });
  registry.add("getNonTutorialOnboardingSteps", {"user"},
               [](const Store& store, const json::Value&) { return stepsWhere(store, false); });
  // Takes the key as a plain JSON string or as the "key" member of an object. The first match
  // wins, and no match gives the JSON text null.
  registry.add("getOnboardingStepByKey", {"user"}, [](const Store& store, const json::Value& args) {
    std::string key = args.IsString() ? std::string(args.GetString(), args.GetStringLength())
                                      : json::getString(args, "key");
    for (const auto& step : steps(store).GetArray()) {
      if (json::getString(step, "key") == key) return json::stringify(step);
    }
    return std::string("null");
  });
}

}  // namespace corvexa::engine
