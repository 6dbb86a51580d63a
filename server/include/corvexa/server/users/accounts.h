// Making accounts: the user row and the user's onboarding steps, together in
// one transaction, so no account exists without its steps.
#pragma once

#include <optional>
#include <string>

#include "corvexa/model/status.h"
#include "corvexa/server/app/app_context.h"
#include "corvexa/server/db/connection.h"
#include "corvexa/server/onboarding/onboarding_steps.h"
#include "corvexa/server/users/user_store.h"

namespace corvexa::server {

struct NewAccount {
  std::string email;
  std::string name;  // empty: the part of the address before "@"
  // "auth0" for a password account, else "google-oauth2" or "apple".
  std::string provider = "auth0";
  // The account's id at its provider, for "sub" = provider + "|" + subject;
  // empty: one is made.
  std::string subject;
  std::optional<std::string> passwordHash;
  std::string signupSource;  // kept as data.user_metadata.signup_source when given
};

// The onboarding options the context's settings give.
OnboardingOptions onboardingOptions(const AppContext& context);

// Creates the account and gives it. kInvalidArgument when the address (or
// subject) is taken.
Result<UserRecord> createAccount(const AppContext& context, db::Connection& connection,
                                 const NewAccount& account);

}  // namespace corvexa::server
