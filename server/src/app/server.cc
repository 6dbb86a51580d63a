#include "corvexa/server/server.h"

#include <errno.h>
#include <sys/stat.h>

#include <cstring>

#include "corvexa/server/db/migrations.h"
#include "corvexa/server/db/sqlite_connection.h"
#include "corvexa/server/releases.h"

namespace corvexa::server {
Status makePrivateDirectory(const std::filesystem::path& dir) {
  std::filesystem::path partial;
  for (const auto& part : dir) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      return Status::ioError("cannot create " + partial.string() + ": " + std::strerror(errno));
    }
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    return Status::ioError(dir.string() + " is not a directory");
  }
  return Status::ok();
}

Server::Server(Settings settings, ServerTuning tuning)
    : settings_(std::move(settings)),
      tuning_(std::move(tuning)),
      log_(tuning_.logSink),
      app_(ServerAppOptions{settings_.webDir, settings_.allowedOrigins, tuning_.defaultBodyLimit}) {
  addReleaseRoutes(app_.router(), std::filesystem::path(settings_.dataDir) / "releases");
  tuning_.http.host = settings_.host;
  tuning_.http.port = settings_.port;
}

Server::~Server() { stop(); }

Status Server::open() {
  std::filesystem::path dataDir = settings_.dataDir;
  Status s = makePrivateDirectory(dataDir);
  if (s.isOk()) s = makePrivateDirectory(dataDir / "tmp");
  if (!s.isOk()) return s;

  auto db = db::openSqlite(dataDir / "corvexa.db");
  if (!db.isOk()) return db.status();
  database_ = std::move(db).value();
  return db::migrate(*database_, db::schemaMigrations());
}

Status Server::start() {
  http_ = std::make_unique<HttpServer>(tuning_.http, app_, log_);
  return http_->start();
}

uint16_t Server::port() const { return http_ ? http_->port() : 0; }

std::string Server::url() const { return settings_.url(port()); }

void Server::stop() {
  if (http_) http_->stop();
  http_.reset();
  database_.reset();
}

}  // namespace corvexa::server
