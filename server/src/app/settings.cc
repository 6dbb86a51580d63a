#include "corvexa/server/settings.h"

#include <arpa/inet.h>

#include <array>
#include <charconv>

namespace corvexa::server {
namespace {

struct Option {
  const char* flag;
  const char* env;
  const char* valueName;
  const char* help;
};

constexpr std::array kOptions = {
    Option{"--host", "CORVEXA_HOST", "ADDRESS",
           "IP address to listen on (default 127.0.0.1;\n      0.0.0.0 or :: listens on every "
           "interface)"},
    Option{"--port", "CORVEXA_PORT", "PORT",
           "TCP port to listen on, 0 for any free port (default 8080)"},
    Option{"--data-dir", "CORVEXA_DATA_DIR", "DIR",
           "where the database and uploaded files live; created with mode 0700\n"
           "      (default ./var)"},
    Option{"--web-dir", "CORVEXA_WEB_DIR", "DIR",
           "the built web client to serve (default web/dist)"},
    Option{"--allowed-origins", "CORVEXA_ALLOWED_ORIGINS", "LIST",
           "comma-separated origins whose pages may call the server (CORS);\n"
           "      default http://localhost:4200,http://127.0.0.1:4200; empty allows none"},
};

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool isIpAddress(const std::string& text) {
  unsigned char buf[16];
  return inet_pton(AF_INET, text.c_str(), buf) == 1 || inet_pton(AF_INET6, text.c_str(), buf) == 1;
}

// An origin is "scheme://host[:port]" and nothing more: no path, no
// wildcard, no credentials.
bool isOrigin(std::string_view text) {
  size_t sep = text.find("://");
  if (sep == std::string_view::npos || sep == 0) return false;
  for (char c : text.substr(0, sep)) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!ok) return false;
  }
  std::string_view rest = text.substr(sep + 3);
  if (rest.empty()) return false;
  for (char c : rest) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
              c == ':' || c == '[' || c == ']';
    if (!ok) return false;
  }
  return true;
}

// Applies one value to `settings`; an error message names `source`.
std::optional<std::string> apply(Settings& settings, std::string_view flag,
                                 const std::string& value, const std::string& source) {
  if (flag == "--host") {
    if (!isIpAddress(value)) return source + ": not an IP address: \"" + value + "\"";
    settings.host = value;
  } else if (flag == "--port") {
    unsigned port = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
    if (ec != std::errc() || end != value.data() + value.size() || value.empty() || port > 65535) {
      return source + ": not a port number (0 to 65535): \"" + value + "\"";
    }
    settings.port = static_cast<uint16_t>(port);
  } else if (flag == "--data-dir" || flag == "--web-dir") {
    if (value.empty() || value.find('\0') != std::string::npos) return source + ": empty directory";
    (flag == "--data-dir" ? settings.dataDir : settings.webDir) = value;
  } else if (flag == "--allowed-origins") {
    std::vector<std::string> origins;
    std::string_view rest = value;
    while (!rest.empty()) {
      size_t comma = rest.find(',');
      std::string_view item = trim(rest.substr(0, comma));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      if (item.empty()) continue;
      if (!isOrigin(item)) {
        return source + ": not an origin (scheme://host[:port], lower case): \"" +
               std::string(item) + "\"";
      }
      origins.emplace_back(item);
    }
    settings.allowedOrigins = std::move(origins);
  }
  return std::nullopt;
}

}  // namespace

std::string Settings::url(uint16_t actualPort) const {
  bool v6 = host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(actualPort);
}

std::string settingsHelp() {
  std::string text =
      "Usage: corvexa-server [options]\n"
      "\n"
      "Serves Corvexa's core API and the built web client. Every option can also be\n"
      "set by the environment variable shown; an option given on the command line\n"
      "wins over the variable.\n"
      "\n";
  for (const auto& o : kOptions) {
    std::string left = std::string("  ") + o.flag + " " + o.valueName;
    text += left + "\n      " + o.help + "\n      environment: " + o.env + "\n";
  }
  text += "  --help\n      print this text and exit\n";
  return text;
}

SettingsOutcome parseSettings(const std::vector<std::string>& args,
                              const std::function<std::optional<std::string>(const char*)>& env) {
  Settings settings;
  // The environment first, so that flags applied afterwards win.
  for (const auto& o : kOptions) {
    auto value = env(o.env);
    if (!value || value->empty()) continue;
    if (auto error = apply(settings, o.flag, *value, o.env)) return SettingsError{*error};
  }
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") return SettingsHelp{settingsHelp()};
    std::string_view name = arg.substr(0, arg.find('='));
    const Option* option = nullptr;
    for (const auto& o : kOptions) {
      if (name == o.flag) option = &o;
    }
    if (!option) return SettingsError{"unknown option \"" + std::string(arg) + "\" (see --help)"};
    std::string value;
    if (name.size() < arg.size()) {
      value = std::string(arg.substr(name.size() + 1));
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return SettingsError{std::string(option->flag) + " needs a value"};
    }
    if (auto error = apply(settings, option->flag, value, option->flag)) {
      return SettingsError{*error};
    }
  }
  return settings;
}

}  // namespace corvexa::server
