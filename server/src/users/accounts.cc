/*
 * Builds a new user record from the sign-up data and stores it together with the user's onboarding
 * steps in one write transaction.
 */
#include "corvexa/server/users/accounts.h"

#include "corvexa/server/auth/crypto.h"

namespace corvexa::server {

OnboardingOptions onboardingOptions(const AppContext& context) {
  return OnboardingOptions{context.introVideoUrl(), context.settings().browserExtension};
}

Result<UserRecord> createAccount(const AppContext& context, db::Connection& connection,
                                 const NewAccount& account) {
  UserRecord user;
  user.id = crypto::newUuid();
  user.email = account.email;
  // Without a name, the part of the email before the @ is used.
  user.name =
      account.name.empty() ? account.email.substr(0, account.email.find('@')) : account.name;
  std::string subjectId = user.id;
  std::erase(subjectId, '-');
  if (!account.subject.empty()) subjectId = account.subject;
  // For "auth0" the subject is the user id with its hyphens, even if the account brings a subject.
  // Other providers use the given subject, or else the id without hyphens.
  user.sub = account.provider + "|" + (account.provider == "auth0" ? user.id : subjectId);
  user.passwordHash = account.passwordHash;
  json::Writer w;
  w.StartObject();
  w.Key("sub");
  w.String(user.sub);
  if (!account.signupSource.empty()) {
    w.Key("user_metadata");
    w.StartObject();
    w.Key("signup_source");
    w.String(account.signupSource);
    w.EndObject();
  }
  w.EndObject();
  user.dataJson = w.str();
  user.createdAt = user.updatedAt = isoTime(context.nowMs());

  auto tx = db::Transaction::begin(connection, db::TransactionMode::kWrite);
  if (!tx.isOk()) return tx.status();
  Status s = UserStore(connection).insert(user);
  if (s.isOk()) s = OnboardingSteps(connection, onboardingOptions(context)).seed(user.id);
  // Reached only if both inserts succeeded, so no user is committed without onboarding steps.
  if (s.isOk()) s = tx.value().commit();
  if (!s.isOk()) return s;
  return user;
}

}  // namespace corvexa::server
