/*
 * Runs a real server inside the test process, on a temporary directory with a small web root and a
 * database of its own. The constructor calls `configure` and `tune` before the server is built,
 * and `routes` between open() and start(). A failed open or start throws, so a test never gets a
 * half-started server.
 */
#include "test_server.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

namespace corvexa::server::testing {

TempDir::TempDir() {
  // mkdtemp replaces the X's in place, so it needs this writable string, which then holds the real
  // path.
  std::string pattern = (std::filesystem::temp_directory_path() / "corvexa-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure without throwing, which a destructor must not
  // do.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::filesystem::path& relative,
                                     const std::string& content) const {
  auto full = path_ / relative;
  std::filesystem::create_directories(full.parent_path());
  // The temporary stream closes at the end of this statement, so the content is flushed before the
  // path is returned.
  std::ofstream(full, std::ios::binary) << content;
  return full;
}

TestServer::TestServer(std::function<void(ServerTuning&)> tune, std::function<void(Router&)> routes,
                       std::function<void(Settings&)> configure) {
  dir_.write("web/index.html", kIndexHtml);
  dir_.write("web/assets/index-4f2a9c1b.js", kAssetJs);
  dir_.write("web/assets/index-77aa01.css", "body{}");
  dir_.write("web/assets/engine-0d1e.wasm", std::string("\0asm\1\0\0\0", 8));
  dir_.write("web/favicon.ico", "ico");
  dir_.write("web/logo.svg", "<svg/>");
  dir_.write("web/icon.png", "png");
  dir_.write("web/fonts/inter.woff2", "woff2");
  dir_.write("web/manifest.json", "{}");
  dir_.write("web/module.mjs", "export {};");

  database_ = std::make_unique<TestDatabase>(dataDir() / "corvexa.db");
  Settings settings;
  // Port 0 lets the system choose a free port, so servers running at the same time don't collide.
  settings.port = 0;
  settings.dataDir = dataDir().string();
  if (onPostgres()) settings.databaseUrl = database_->url();
  settings.webDir = webDir().string();
  if (configure) configure(settings);
  ServerTuning tuning;
  tuning.http.idleTimeout = std::chrono::seconds(10);
  tuning.http.readTimeout = std::chrono::seconds(10);
  tuning.http.shutdownGrace = std::chrono::seconds(5);
  tuning.logSink = [this](std::string_view line) {
    // Shares the mutex with logLines(), which returns a copy, so a test can read while the server
    // logs.
    std::lock_guard lock(logMutex_);
    log_.emplace_back(line);
  };
  if (tune) tune(tuning);
  server_ = std::make_unique<Server>(settings, tuning);
  Status s = server_->open();
  if (!s.isOk()) throw std::runtime_error("open: " + s.message());
  if (routes) routes(server_->router());
  s = server_->start();
  if (!s.isOk()) throw std::runtime_error("start: " + s.message());
}

TestServer::~TestServer() {
  server_->stop();
  server_.reset();  // every connection closed before the schema goes
}

std::vector<std::string> TestServer::logLines() const {
  std::lock_guard lock(logMutex_);
  return log_;
}

}  // namespace corvexa::server::testing
