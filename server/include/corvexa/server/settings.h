// Settings: how the server is started, read from command-line flags and the
// environment. A flag beats the variable of the same setting; either beats the
// default. Secrets never have defaults here.
//
// Plain values; parseSettings is a pure function of its inputs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvexa::server {

struct Settings {
  std::string host = "127.0.0.1";
  uint16_t port = 8080;  // 0: any free port
  std::string dataDir = "./var";
  std::string webDir = "web/dist";
  std::vector<std::string> allowedOrigins = {"http://localhost:4200", "http://127.0.0.1:4200"};

  // The address to print and open: "http://127.0.0.1:8080" (IPv6 hosts in
  // brackets), with `actualPort` in place of the asked one.
  std::string url(uint16_t actualPort) const;
};

// The outcome of reading the command line.
struct SettingsHelp {
  std::string text;
};
struct SettingsError {
  std::string message;  // one line, naming the flag or variable at fault
};
using SettingsOutcome = std::variant<Settings, SettingsHelp, SettingsError>;

// Reads `args` (without the program name) and the environment through `env`
// (which returns nullopt for an unset variable; an empty value counts as
// unset).
SettingsOutcome parseSettings(const std::vector<std::string>& args,
                              const std::function<std::optional<std::string>(const char*)>& env);

// The --help text.
std::string settingsHelp();

}  // namespace corvexa::server
