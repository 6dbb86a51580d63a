// User: the signed-in user's account and onboarding steps on the core API.
// Needs the user token (see service_tokens.h).
#pragma once

#include "corvexa/engine/http/core_api.h"

namespace corvexa::engine {

class User {
 public:
  // Fails with "please use the Authenticator service first" without a user
  // token in the holder.
  static Result<User> create(ApiContext& context);

  void me(ApiCallback done);                                        // GET user
  void update(const json::Value& fields, ApiCallback done);         // PATCH user
  void changePassword(const json::Value& input, ApiCallback done);  // POST user/change-password
  // POST user/signup-metadata with the members of `input` that have a value
  // (null and empty texts left out).
  void setSignupMetadata(const json::Value& input, ApiCallback done);
  void getOnboardingSteps(ApiCallback done);  // GET onboarding/steps
  // POST onboarding/steps/{idOrKey}/complete without a body.
  void completeOnboardingStep(const std::string& idOrKey, ApiCallback done);

 private:
  explicit User(CoreApi api) : api_(std::move(api)) {}
  CoreApi api_;
};

}  // namespace corvexa::engine
