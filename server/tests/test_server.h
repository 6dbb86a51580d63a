// TestServer: the real server on a free loopback port, with its own temporary
// data directory and a small built web client, for tests that talk HTTP.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "corvexa/server/app/server.h"
#include "test_database.h"

namespace corvexa::server::testing {

// A fresh directory under the system's temporary directory, removed with all
// its contents on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  // Writes `content` to `relative` (parents created) and returns its path.
  std::filesystem::path write(const std::filesystem::path& relative,
                              const std::string& content) const;

 private:
  std::filesystem::path path_;
};

// The files of the web-client fixture.
inline constexpr const char* kIndexHtml = "<!doctype html><title>index</title>";
inline constexpr const char* kAssetJs = "console.log('asset');";

class TestServer {
 public:
  // `tune` may change the tuning, `routes` add routes and `configure` change
  // the settings before the server starts.
  explicit TestServer(std::function<void(ServerTuning&)> tune = nullptr,
                      std::function<void(Router&)> routes = nullptr,
                      std::function<void(Settings&)> configure = nullptr);
  ~TestServer();

  uint16_t port() const { return server_->port(); }
  Server& server() { return *server_; }
  const TempDir& dir() const { return dir_; }
  std::filesystem::path dataDir() const { return dir_.path() / "data"; }
  std::filesystem::path webDir() const { return dir_.path() / "web"; }
  // The server's database, on this run's backend (see TestDatabase).
  const TestDatabase& database() const { return *database_; }

  // The access-log lines written so far.
  std::vector<std::string> logLines() const;

 private:
  TempDir dir_;
  std::unique_ptr<TestDatabase> database_;
  mutable std::mutex logMutex_;
  std::vector<std::string> log_;
  std::unique_ptr<Server> server_;
};

}  // namespace corvexa::server::testing
