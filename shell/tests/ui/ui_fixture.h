// What the tests under a virtual display share: a temporary place for the
// program's socket and storage, and starting the test host there.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "../test_files.h"
#include "shell_process.h"

namespace corvexa::shell::testing {

// JavaScript helpers prepended to every script run in the page.
inline const char* kPageHelpers = R"JS(
const until = async (test, ms = 20000) => {
  const end = Date.now() + ms;
  for (;;) {
    try { const value = test(); if (value) return value; } catch (e) {}
    if (Date.now() > end) throw new Error('timed out waiting for ' + test);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
};
const clientShown = () => {
  const root = document.getElementById('root');
  return root && root.childElementCount > 0 && !root.querySelector('.preloader');
};
const invoke = (cmd, args) => window.__CORVEXA_IPC__.invoke(cmd, args);
const outcome = (promise) => promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }));
)JS";

class ShellUiTest : public ::testing::Test {
 protected:
  std::string socketPath() const { return dir / "si.sock"; }

  // Writes the test host's configuration; `extra` adds or replaces fields.
  std::string writeConfig(const nlohmann::json& extra = nlohmann::json::object()) {
    nlohmann::json config = {{"singleInstancePath", socketPath()}, {"dataDirectory", dir / "data"}};
    config.update(extra);
    std::string path = dir / "config.json";
    writeText(path, config.dump());
    return path;
  }

  std::map<std::string, std::string> environment(const std::string& configPath) const {
    return {{"CORVEXA_TESTHOST_CONFIG", configPath},
            {"XDG_DATA_HOME", dir / "xdg-data"},
            {"XDG_CACHE_HOME", dir / "xdg-cache"},
            {"XDG_CONFIG_HOME", dir / "xdg-config"}};
  }

  // Starts the test host and waits for the client's first load.
  std::unique_ptr<ShellProcess> startHost(const std::vector<std::string>& args = {},
                                          const nlohmann::json& extra = nlohmann::json::object()) {
    auto host =
        std::make_unique<ShellProcess>(TESTHOST_PROGRAM, args, environment(writeConfig(extra)));
    EXPECT_TRUE(host->waitForLine("LOADED ")) << "the client did not load";
    return host;
  }

  nlohmann::json eval(ShellProcess& host, const std::string& script) {
    return host.eval(std::string(kPageHelpers) + script);
  }

  TempDir dir;
};

}  // namespace corvexa::shell::testing
