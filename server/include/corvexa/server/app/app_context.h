// AppContext: what the request handlers of the core API and the identity
// provider share: the settings with their defaults resolved, the database
// pool, the token signer, the mailer, the clock and the data folders.
//
// Built by Server::open() before any route exists; every getter is safe from
// any thread. The listening address is filled in once the server listens.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "corvexa/server/app/settings.h"
#include "corvexa/server/auth/password_hash.h"
#include "corvexa/server/auth/rate_limiter.h"
#include "corvexa/server/auth/session_registry.h"
#include "corvexa/server/auth/token_signer.h"
#include "corvexa/server/db/connection_pool.h"
#include "corvexa/server/identity/oidc_client.h"
#include "corvexa/server/mail/mailer.h"

namespace corvexa::server {

// Milliseconds since 1970-01-01 UTC. Tests move it to reach expiries.
using Clock = std::function<int64_t()>;

// The system clock.
int64_t systemNowMs();

// `ms` as "2026-01-31T09:15:02.123Z".
std::string isoTime(int64_t ms);

struct AppFolders {
  std::filesystem::path tmp;    // same file system as `files`
  std::filesystem::path files;  // uploaded files, by their random key
};

class AppContext {
 public:
  // Every reference must outlive the context.
  AppContext(const Settings& settings, AppFolders folders, db::ConnectionPool& pool,
             const TokenSigner& signer, Mailer& mailer, Clock clock);

  const Settings& settings() const { return settings_; }
  const AppFolders& folders() const { return folders_; }
  db::ConnectionPool& pool() const { return pool_; }
  const TokenSigner& signer() const { return signer_; }
  Mailer& mailer() const { return mailer_; }
  // Password hashing, on a bounded pool of its own.
  PasswordHasher& hasher() const { return *hasher_; }
  // Whether the session a token names still lives.
  SessionRegistry& sessions() const { return *sessions_; }
  // Attempts to sign in, sign up and ask for a reset mail, by client address
  // and by account (per minute); reset mails sent, by account (per hour);
  // uploads, by user (per minute). Limits from the settings.
  RateLimiter& addressAttempts() const { return *addressAttempts_; }
  RateLimiter& accountAttempts() const { return *accountAttempts_; }
  RateLimiter& resetMails() const { return *resetMails_; }
  RateLimiter& uploads() const { return *uploads_; }
  // The OpenID providers social sign-in goes to (none until set).
  OidcClient& oidc() const { return *oidc_; }
  // Sets the providers; before the server starts.
  void setOidcProviders(std::vector<OidcProvider> providers);

  int64_t nowMs() const { return clock_(); }
  int64_t nowSeconds() const { return clock_() / 1000; }

  // Records the address the server listens at (Server::start()).
  void setListeningUrl(std::string url);

  // The public origin ("http://127.0.0.1:8080"): the setting, else the
  // listening address.
  std::string publicUrl() const;
  // The "iss" of every token: the public origin + "/".
  std::string issuer() const;
  const std::string& clientId() const { return settings_.authClientId; }
  // The "aud" of access tokens.
  std::string audience() const;
  // The name of the ID token's claim holding the user's id:
  // "<namespace>/users/uuid".
  std::string uuidClaim() const;
  // The addresses an authorisation may return to, compared exactly.
  std::vector<std::string> callbackUrls() const;
  std::string introVideoUrl() const;
  // The address of an uploaded file: public origin + "/files/" + key.
  std::string fileUrl(const std::string& key) const;

 private:
  const Settings& settings_;
  AppFolders folders_;
  db::ConnectionPool& pool_;
  const TokenSigner& signer_;
  Mailer& mailer_;
  Clock clock_;
  std::unique_ptr<PasswordHasher> hasher_;
  std::unique_ptr<SessionRegistry> sessions_;
  std::unique_ptr<RateLimiter> addressAttempts_;
  std::unique_ptr<RateLimiter> accountAttempts_;
  std::unique_ptr<RateLimiter> resetMails_;
  std::unique_ptr<RateLimiter> uploads_;
  std::unique_ptr<OidcClient> oidc_;
  mutable std::mutex mutex_;
  std::string listeningUrl_;
};

}  // namespace corvexa::server
