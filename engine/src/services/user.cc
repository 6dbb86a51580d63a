/*
 * Reads and changes the signed-in user's account: profile, password, signup metadata and
 * onboarding steps. Creation needs a user token only. Profile changes are forwarded as given,
 * while the password and metadata bodies are rebuilt member by member, so that only what belongs
 * there is sent.
 */
#include "corvexa/engine/services/user.h"

#include "corvexa/engine/http/url.h"
#include "corvexa/engine/services/service_tokens.h"

namespace corvexa::engine {

Result<User> User::create(ApiContext& context) {
  auto api = userTokenApi(context);
  if (!api.isOk()) return api.status();
  return User(std::move(api.value()));
}

void User::me(ApiCallback done) { api_.get("user", json::Value(), std::move(done)); }

void User::update(const json::Value& fields, ApiCallback done) {
  api_.patch("user", fields, std::move(done));
}

void User::changePassword(const json::Value& input, ApiCallback done) {
  json::Document body;
  body.SetObject();
  auto& alloc = body.GetAllocator();
  // Just these three members are copied; anything else in `input` stays out of the request.
  for (const char* name : {"password", "newPassword", "confirmNewPassword"}) {
    body.AddMember(json::makeString(name, alloc),
                   json::makeString(json::getString(input, name), alloc), alloc);
  }
  api_.post("user/change-password", body, std::move(done));
}

void User::setSignupMetadata(const json::Value& input, ApiCallback done) {
  json::Document body;
  body.SetObject();
  auto& alloc = body.GetAllocator();
  if (input.IsObject()) {
    for (auto it = input.MemberBegin(); it != input.MemberEnd(); ++it) {
      const json::Value& v = it->value;
      // Null and empty text are dropped, but false and 0 are kept: {"a":"","b":0} is sent as
      // {"b":0}. An input that is no object sends an empty one.
      if (v.IsNull() || (v.IsString() && v.GetStringLength() == 0)) continue;
      // `input` is const and AddMember takes over what it is given, so name and value are copied
      // first.
      json::Value name(it->name, alloc);
      json::Value copy(v, alloc);
      body.AddMember(name, copy, alloc);
    }
  }
  api_.post("user/signup-metadata", body, std::move(done));
}

void User::getOnboardingSteps(ApiCallback done) {
  api_.getAll("onboarding/steps", json::Value(), std::move(done));
}

void User::completeOnboardingStep(const std::string& idOrKey, ApiCallback done) {
  // The id or key is one path segment, whatever it holds.
  api_.post("onboarding/steps/" + encodeUriComponent(idOrKey) + "/complete", json::Value(),
            std::move(done));
}

}  // namespace corvexa::engine
