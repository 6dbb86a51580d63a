/*
 * Holds what the request handlers share (settings, connection pool, signer, mailer, clock, rate
 * limiters, sign-in clients) and derives the server's own addresses from it. Issuer, audience,
 * claim name, callback and file addresses fall back to publicUrl(), so they change together with
 * it. The server first builds the context, then sets the OIDC providers, and reports the listening
 * address once the listener runs; until then publicUrl() can only use the configured port.
 */
#include "corvexa/server/app/app_context.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace corvexa::server {
namespace {

constexpr int64_t kMinuteMs = 60'000;
// How long a session found live is taken as live without asking the
// database again (another process's revocation shows within this time).
constexpr int64_t kSessionKeepMs = 2'000;

}  // namespace

// Wall-clock time, which can jump when the system time is set; the context uses it when it is
// given no clock.
int64_t systemNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// UTC text with a fixed three-digit fraction: 1500 splits into second 1 and ".500Z".
std::string isoTime(int64_t ms) {
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(ms % 1000));
  return text;
}

// The limiter for reset mails counts over 60 × 60,000 ms, an hour; the others count over a minute.
// The OIDC client starts with an empty provider list, so oidc_ is not null before setOidcProviders
// runs.
AppContext::AppContext(const Settings& settings, AppFolders folders, db::ConnectionPool& pool,
                       const TokenSigner& signer, Mailer& mailer, Clock clock)
    : settings_(settings),
      folders_(std::move(folders)),
      pool_(pool),
      signer_(signer),
      mailer_(mailer),
      clock_(clock ? std::move(clock) : Clock(systemNowMs)),
      hasher_(std::make_unique<PasswordHasher>(settings.passwordHashThreads,
                                               settings.passwordHashQueue)),
      sessions_(std::make_unique<SessionRegistry>(pool, kSessionKeepMs)),
      addressAttempts_(std::make_unique<RateLimiter>(settings.authAttemptsPerAddress, kMinuteMs)),
      accountAttempts_(std::make_unique<RateLimiter>(settings.authAttemptsPerAccount, kMinuteMs)),
      resetMails_(std::make_unique<RateLimiter>(settings.resetMailsPerAccount, 60 * kMinuteMs)),
      uploads_(std::make_unique<RateLimiter>(settings.uploadsPerUser, kMinuteMs)),
      oidc_(std::make_unique<OidcClient>(std::vector<OidcProvider>())) {}

// Destroys the previous client and takes no lock, so it must run before requests are served;
// Server::open() calls it ahead of start().
void AppContext::setOidcProviders(std::vector<OidcProvider> providers) {
  oidc_ = std::make_unique<OidcClient>(std::move(providers));
}

void AppContext::setListeningUrl(std::string url) {
  std::lock_guard lock(mutex_);
  listeningUrl_ = std::move(url);
}

std::string AppContext::publicUrl() const {
  if (!settings_.publicUrl.empty()) return settings_.publicUrl;
  // listeningUrl_ is written after the listener has started, when handlers may already be reading
  // it, hence the lock.
  std::lock_guard lock(mutex_);
  return listeningUrl_.empty() ? settings_.url(settings_.port) : listeningUrl_;
}

std::string AppContext::issuer() const { return publicUrl() + "/"; }

std::string AppContext::audience() const {
  return settings_.authAudience.empty() ? publicUrl() + "/core" : settings_.authAudience;
}

std::string AppContext::uuidClaim() const {
  // Trailing slashes are dropped so the claim has a single one before "users", whether or not the
  // namespace was given with one.
  std::string ns = settings_.idTokenNamespace.empty() ? publicUrl() : settings_.idTokenNamespace;
  while (!ns.empty() && ns.back() == '/') ns.pop_back();
  return ns + "/users/uuid";
}

std::vector<std::string> AppContext::callbackUrls() const {
  // A configured list replaces the defaults entirely; the server's own callback is not added to
  // it.
  if (!settings_.authCallbackUrls.empty()) return settings_.authCallbackUrls;
  std::vector<std::string> urls = {publicUrl() + "/auth/callback"};
  for (const auto& origin : settings_.allowedOrigins) urls.push_back(origin + "/auth/callback");
  return urls;
}

std::string AppContext::introVideoUrl() const {
  return settings_.introVideoUrl.empty() ? publicUrl() + "/static/onboarding/intro.mp4"
                                         : settings_.introVideoUrl;
}

std::string AppContext::fileUrl(const std::string& key) const {
  return publicUrl() + "/files/" + key;
}

}  // namespace corvexa::server
