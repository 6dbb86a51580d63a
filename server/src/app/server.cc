#include "corvexa/server/app/server.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "corvexa/server/assistant/assistant_routes.h"
#include "corvexa/server/assistant/question_routes.h"
#include "corvexa/server/auth/auth_routes.h"
#include "corvexa/server/auth/crypto.h"
#include "corvexa/server/auth/signing_key.h"
#include "corvexa/server/content/area_routes.h"
#include "corvexa/server/content/node_routes.h"
#include "corvexa/server/content/relation_routes.h"
#include "corvexa/server/content/resource_routes.h"
#include "corvexa/server/db/database_url.h"
#include "corvexa/server/db/migrations.h"
#include "corvexa/server/identity/identity_routes.h"
#include "corvexa/server/migration/legacy_domains.h"
#include "corvexa/server/migration/legacy_transfer.h"
#include "corvexa/server/minds/collaboration_routes.h"
#include "corvexa/server/minds/knowledge_base_routes.h"
#include "corvexa/server/onboarding/onboarding_routes.h"
#include "corvexa/server/releases/releases.h"
#include "corvexa/server/search/search_routes.h"
#include "corvexa/server/upload/upload_routes.h"
#include "corvexa/server/users/user_routes.h"

namespace corvexa::server {
Status makePrivateDirectory(const std::filesystem::path& dir) {
  std::filesystem::path partial;
  for (const auto& part : dir) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      return Status::ioError("cannot create " + partial.string() + ": " + std::strerror(errno));
    }
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Status::ioError(dir.string() + " is not a directory");
  }
  // An existing directory that others may read or enter is made private,
  // when it is ours to change; one that cannot be is refused.
  if ((st.st_mode & 077) != 0) {
    if (st.st_uid != ::geteuid() || ::chmod(dir.c_str(), 0700) != 0) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
      return Status::ioError(dir.string() + " is open to other users (mode " + mode +
                             ") and cannot be made private: run chmod 700 '" + dir.string() +
                             "' as its owner");
    }
    std::fprintf(stderr, "server: %s was open to other users; it is now private (mode 0700)\n",
                 dir.c_str());
  }
  return Status::ok();
}

void removeLeftoverBodies(const std::filesystem::path& dir, std::chrono::seconds olderThan) {
  std::error_code ec;
  auto now = std::filesystem::file_time_type::clock::now();
  size_t removed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("body-", 0) != 0 && name.rfind("upload-", 0) != 0) continue;
    std::error_code fileEc;
    if (!entry.is_regular_file(fileEc)) continue;
    auto modified = entry.last_write_time(fileEc);
    if (fileEc || now - modified < olderThan) continue;
    if (std::filesystem::remove(entry.path(), fileEc)) ++removed;
  }
  if (removed > 0) {
    std::fprintf(stderr, "server: removed %zu unfinished upload file(s) from %s\n", removed,
                 dir.c_str());
  }
}

namespace {

// "https://host:port" of an address, without its path; empty when it has no
// scheme.
std::string originOf(const std::string& url) {
  size_t scheme = url.find("://");
  if (scheme == std::string::npos) return "";
  size_t path = url.find('/', scheme + 3);
  return url.substr(0, path);
}

}  // namespace

Result<db::DatabaseUrl> resolveDatabase(const Settings& settings) {
  std::string text =
      settings.databaseUrl.empty()
          ? "sqlite:" + (std::filesystem::path(settings.dataDir) / "corvexa.db").string()
          : settings.databaseUrl;
  auto url = db::parseDatabaseUrl(text);
  if (!url.isOk()) return url.status();
  if (url.value().kind == db::SqlDialect::Kind::kPostgres) {
    if (!settings.databasePassword.empty()) {
      url.value().postgres.password = settings.databasePassword;
    } else if (!settings.databasePasswordFile.empty()) {
      auto password = db::readPasswordFile(settings.databasePasswordFile);
      if (!password.isOk()) return password.status();
      url.value().postgres.password = std::move(password).value();
    }
  }
  return url;
}

AppFolders appFolders(const Settings& settings) {
  std::filesystem::path dataDir = settings.dataDir;
  if (settings.filesDir.empty()) return AppFolders{dataDir / "tmp", dataDir / "files"};
  // Files are written into a folder beside them on the same file system and
  // renamed into place, so another process never serves half a file.
  std::filesystem::path files = settings.filesDir;
  return AppFolders{files / ".incoming", files};
}

namespace {

// The secret of a provider: the variable's value, else the file's first line.
Result<std::string> clientSecret(const std::string& fromEnvironment, const std::string& file,
                                 const char* what) {
  if (!fromEnvironment.empty()) return fromEnvironment;
  if (file.empty()) {
    return Status::invalidArgument(std::string(what) +
                                   " sign-in has a client id but no client secret: set "
                                   "the secret's variable or its file");
  }
  return db::readPasswordFile(file);
}

}  // namespace

Result<std::vector<OidcProvider>> oidcProviders(const Settings& settings) {
  std::vector<OidcProvider> providers;
  struct Source {
    const char* connection;
    const char* what;
    const std::string& issuer;
    const std::string& clientId;
    const std::string& secret;
    const std::string& secretFile;
  } sources[] = {
      {"google-oauth2", "Google", settings.googleIssuer, settings.googleClientId,
       settings.googleClientSecret, settings.googleClientSecretFile},
      {"apple", "Apple", settings.appleIssuer, settings.appleClientId, settings.appleClientSecret,
       settings.appleClientSecretFile},
  };
  for (const auto& s : sources) {
    if (s.clientId.empty()) continue;
    auto secret = clientSecret(s.secret, s.secretFile, s.what);
    if (!secret.isOk()) return secret.status();
    providers.push_back(OidcProvider{s.connection, s.issuer, s.clientId, secret.value()});
  }
  return providers;
}

bool isLoopbackAddress(const std::string& host) {
  return host == "::1" || host.rfind("127.", 0) == 0;
}

Server::Server(Settings settings, ServerTuning tuning)
    : settings_(std::move(settings)),
      tuning_(std::move(tuning)),
      log_(tuning_.logSink),
      app_(ServerAppOptions{settings_.webDir, settings_.allowedOrigins, tuning_.defaultBodyLimit,
                            originOf(settings_.publicUrl)}) {
  addReleaseRoutes(app_.router(), std::filesystem::path(settings_.dataDir) / "releases");
  tuning_.http.host = settings_.host;
  tuning_.http.port = settings_.port;
  tuning_.http.maxConnections = settings_.maxConnections;
}

// Covers callers that leave without stopping, as main does when start fails; a second stop does
// nothing.
Server::~Server() { stop(); }

Status Server::open() {
  // Everything the server creates (the database and its journal files,
  // uploads, request bodies, mails) is for this user alone.
  ::umask(077);
  Status s = crypto::initCrypto();
  if (!s.isOk()) return s;
  // The stand-in believes whatever address is typed into it: never where
  // anybody but this machine's own user can reach it.
  if (settings_.socialStandIn && !isLoopbackAddress(settings_.host)) {
    return Status::invalidArgument(
        "--social-stand-in lets anyone sign in to any Google or Apple account by typing its "
        "address; it is for development and is refused unless --host is a loopback address");
  }
  auto providers = oidcProviders(settings_);
  if (!providers.isOk()) return providers.status();
  if (settings_.socialStandIn) {
    std::fprintf(stderr,
                 "server: WARNING: the social sign-in stand-in is on (development only): anyone "
                 "who reaches this server can sign in to any Google or Apple account of it by "
                 "typing its address\n");
  }
  std::filesystem::path dataDir = settings_.dataDir;
  std::filesystem::path outbox =
      settings_.outboxDir.empty() ? dataDir / "outbox" : std::filesystem::path(settings_.outboxDir);
  AppFolders folders = appFolders(settings_);
  for (const auto& dir : {dataDir, dataDir / "tmp", folders.files, folders.tmp}) {
    if (s.isOk()) s = makePrivateDirectory(dir);
  }
  if (s.isOk() && settings_.smtpUrl.empty()) s = makePrivateDirectory(outbox);
  if (!s.isOk()) return s;
  // Request bodies and upload parts left by a process that ended in the
  // middle of a request. The data directory's tmp/ is this server's alone;
  // a shared files folder's is also other processes', whose uploads in
  // progress are recent.
  removeLeftoverBodies(dataDir / "tmp", std::chrono::seconds(0));
  if (folders.tmp != dataDir / "tmp") removeLeftoverBodies(folders.tmp, std::chrono::hours(24));

  auto target = resolveDatabase(settings_);
  if (!target.isOk()) return target.status();
  db::DatabaseUrl databaseUrl = std::move(target).value();
  auto db = db::openDatabase(databaseUrl);
  if (!db.isOk()) return db.status();
  database_ = std::move(db).value();
  s = db::migrate(*database_, db::schemaMigrations());
  if (!s.isOk()) return s;

  auto key = loadSigningKey(settings_.jwtKey, settings_.jwtKeyFile.empty()
                                                  ? dataDir / "jwt.key"
                                                  : std::filesystem::path(settings_.jwtKeyFile));
  if (!key.isOk()) return key.status();
  signer_ = std::make_unique<TokenSigner>(std::move(key).value());

  Clock clock = tuning_.clock ? tuning_.clock : Clock(systemNowMs);
  if (settings_.smtpUrl.empty()) {
    mailer_ = makeOutboxMailer(outbox, settings_.mailFrom, clock);
  } else {
    mailer_ = makeSmtpMailer(SmtpOptions{.url = settings_.smtpUrl,
                                         .user = settings_.smtpUser,
                                         .password = settings_.smtpPassword,
                                         .from = settings_.mailFrom},
                             clock);
  }
  // One connection per worker thread: handlers run only there and hold one
  // at a time, so none ever waits for another.
  pool_ = std::make_unique<db::ConnectionPool>(
      [databaseUrl] { return db::openDatabase(databaseUrl); },
      // …one per thread of long work, and one more for the job runner's thread.
      static_cast<size_t>(std::max(1, tuning_.http.workerThreads) +
                          std::max(1, tuning_.http.longWorkerThreads) + 1));
  context_ = std::make_unique<AppContext>(settings_, folders, *pool_, *signer_, *mailer_, clock);
  context_->setOidcProviders(std::move(providers).value());
  jobs_ = std::make_unique<JobRunner>(*pool_, clock, tuning_.jobs);

  Router& router = app_.router();
  addAuthRoutes(router, *context_);
  addIdentityRoutes(router, *context_);
  addUserRoutes(router, *context_);
  addOnboardingRoutes(router, *context_);
  addUploadRoutes(router, *context_);
  addLegacyDomainRoutes(router, *context_);
  addLegacyTransferRoutes(router, *context_);
  handleLegacyTransfers(*jobs_, *context_);
  addKnowledgeBaseRoutes(router, *context_);
  addNodeRoutes(router, *context_);
  addResourceRoutes(router, *context_);
  addAreaRoutes(router, *context_);
  addRelationRoutes(router, *context_);
  addSearchRoutes(router, *context_);
  addCollaborationRoutes(router, *context_);
  addAssistantRoutes(router, *context_, tuning_.assistant);
  addQuestionRoutes(router, *context_);
  return Status::ok();
}

Status Server::start() {
  // A request waiting for a password hash sleeps on a worker; there are as
  // many more workers as hashes may run or wait, so however many sign-ins
  // wait, the ordinary workers stay free for every other request.
  HttpServerOptions http = tuning_.http;
  http.workerThreads +=
      settings_.passwordHashThreads + static_cast<int>(settings_.passwordHashQueue);
  http_ = std::make_unique<HttpServer>(http, app_, log_);
  Status s = http_->start();
  if (s.isOk() && context_) context_->setListeningUrl(url());
  if (s.isOk() && jobs_) jobs_->start();
  return s;
}

// Gives 0 before start and again after stop.
uint16_t Server::port() const { return http_ ? http_->port() : 0; }

std::string Server::url() const { return settings_.url(port()); }

void Server::stop() {
  if (http_) http_->stop();
  http_.reset();
  if (jobs_) jobs_->stop();
  database_.reset();
}

}  // namespace corvexa::server
