// Server: the whole server assembled from its settings: the data directory,
// the database with its schema brought up to date, the application's routes,
// the web client, and the HTTP listener. main() runs one; tests run one on a
// loopback port with a temporary data directory.
//
// Methods are called from one controlling thread, in the order open(),
// (router() to add routes), start(), stop().
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "corvexa/model/status.h"
#include "corvexa/server/app/app_context.h"
#include "corvexa/server/app/server_app.h"
#include "corvexa/server/app/settings.h"
#include "corvexa/server/assistant/assistant_routes.h"
#include "corvexa/server/db/connection.h"
#include "corvexa/server/db/database_url.h"
#include "corvexa/server/http/access_log.h"
#include "corvexa/server/http/http_server.h"
#include "corvexa/server/http/router.h"
#include "corvexa/server/jobs/job_runner.h"

namespace corvexa::server {

// What the command line does not set: time-outs, limits, where the log goes.
struct ServerTuning {
  // host and port are taken from the settings.
  HttpServerOptions http;
  uint64_t defaultBodyLimit = 1024 * 1024;
  // Where access-log lines go; null for stderr.
  AccessLog::Sink logSink;
  // The time the services go by (expiry of tokens, codes, links); null for
  // the system clock. Tests move it forward.
  Clock clock;
  // Delays of the assistant's chat, for tests and benchmarks.
  AssistantTuning assistant;
  // How this process takes background jobs from the database.
  JobRunnerOptions jobs;
};

class Server {
 public:
  explicit Server(Settings settings, ServerTuning tuning = {});
  ~Server();  // stops the server if it runs

  // Sets the process's file mode mask to 077, so every file it makes is
  // its owner's alone. Creates the data directory (mode 0700, tightening an
  // existing one) and its tmp/, files/ and outbox/ folders, removes the
  // request bodies a crash left in them, opens the database (the
  // --database-url, by default corvexa.db in the data directory) and
  // applies the schema migrations it lacks, loads (or makes) the token
  // signing key, and adds the routes of the core API and the identity
  // provider. Fails with kIoError when a directory, the database or the key
  // cannot be made, kInvalidArgument for a key file others can read, or
  // with the migration's status.
  Status open();

  // The routing table: add routes after open() and before start().
  Router& router() { return app_.router(); }
  const ServerApp& app() const { return app_; }

  // Starts listening; see HttpServer::start().
  Status start();
  uint16_t port() const;
  // "http://127.0.0.1:8080", with the port really bound.
  std::string url() const;

  // Stops the listener (answers in progress finish) and closes the database.
  void stop();

  // The controlling thread's connection, used for start-up work; null before
  // open().
  db::Connection* database() { return database_.get(); }
  // What the handlers share; null before open().
  AppContext* context() { return context_.get(); }
  // The background jobs this process takes: register handlers after open()
  // and before start(); null before open().
  JobRunner* jobs() { return jobs_.get(); }

 private:
  Settings settings_;
  ServerTuning tuning_;
  AccessLog log_;
  ServerApp app_;
  std::unique_ptr<db::Connection> database_;
  // Declared before the listener, so they outlive every request it serves.
  std::unique_ptr<db::ConnectionPool> pool_;
  std::unique_ptr<TokenSigner> signer_;
  std::unique_ptr<Mailer> mailer_;
  std::unique_ptr<AppContext> context_;
  std::unique_ptr<JobRunner> jobs_;
  std::unique_ptr<HttpServer> http_;
};

// The database of `settings`: its --database-url, or the SQLite file
// corvexa.db in the data directory; for PostgreSQL with the password from the
// environment or the password file. Fails with kInvalidArgument for a bad URL
// or a password file others can read.
Result<db::DatabaseUrl> resolveDatabase(const Settings& settings);

// Where uploads are kept and assembled: the --files-dir setting with its
// ".incoming" folder, or files/ and tmp/ in the data directory.
AppFolders appFolders(const Settings& settings);

// The OpenID providers the settings configure, with their client secrets
// read. kInvalidArgument when a provider has a client id but no secret or a
// secret file others can read.
Result<std::vector<OidcProvider>> oidcProviders(const Settings& settings);

// Whether `host` (an IP address) is a loopback address.
bool isLoopbackAddress(const std::string& host);

// Removes from `dir` the files of request bodies and upload parts ("body-…",
// "upload-…") last written at least `olderThan` ago; other files stay.
void removeLeftoverBodies(const std::filesystem::path& dir, std::chrono::seconds olderThan);

// Creates `dir` and its missing parents with mode 0700. An existing `dir`
// that group or others may use is changed to 0700 (a note goes to stderr);
// existing parents are left as they are. Fails with kIoError, also when a
// loose `dir` belongs to another user or cannot be changed.
Status makePrivateDirectory(const std::filesystem::path& dir);

}  // namespace corvexa::server
