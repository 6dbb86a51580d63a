/*
 * Gathers the build-time settings into a ShellConfig and derives from them the client's origin,
 * its start address and the single-instance socket path. The client origin feeds startUrl here and
 * the bridge's check of which page may send requests.
 */
#include "corvexa/shell/app/shell_config.h"

#include "corvexa/shell/build_settings.h"

namespace corvexa::shell {

std::vector<std::string> splitWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    // Runs of separators give no empty words: "a; b" yields just "a" and "b".
    if (c == ' ' || c == '\t' || c == ';') {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has no guaranteed content, so it is cleared before the next word
      // starts.
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

ShellConfig ShellConfig::fromBuildSettings() {
  ShellConfig c;
  c.version = CORVEXA_SHELL_VERSION;
  c.serverOrigin = CORVEXA_SHELL_SERVER_ORIGIN;
  c.coreApiUrl = CORVEXA_SHELL_CORE_API_URL;
  c.styleHosts = splitWords(CORVEXA_SHELL_CSP_STYLE_HOSTS);
  c.fontHosts = splitWords(CORVEXA_SHELL_CSP_FONT_HOSTS);
  c.embedOrigins = splitWords(CORVEXA_SHELL_CSP_EMBED_ORIGINS);
  c.connectHosts = splitWords(CORVEXA_SHELL_CSP_CONNECT_HOSTS);
#ifdef CORVEXA_SHELL_DEVELOPMENT
  c.developmentUrl = CORVEXA_SHELL_DEV_URL;
#endif
  // Built from coreApiUrl, so that field must be set first.
  c.updaterEndpoint = c.coreApiUrl + "/app-versions/vantrel";
  c.platform = CORVEXA_SHELL_PLATFORM;
  c.updaterPublicKey = CORVEXA_SHELL_UPDATER_PUBKEY;
  return c;
}

std::string ShellConfig::clientOrigin() const {
  if (developmentUrl.empty()) return kAppOrigin;
  // Trailing slashes go because startUrl adds its own and the bridge compares against an origin
  // without one.
  std::string origin = developmentUrl;
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  return origin;
}

// The entry file is served at the root path, so the client starts at "/".
std::string ShellConfig::startUrl() const { return clientOrigin() + "/"; }

std::string ShellConfig::socketPath() const {
  return singleInstancePath.empty() ? singleInstanceSocketPath(identifier) : singleInstancePath;
}

std::string singleInstanceSocketPath(const std::string& identifier) {
  std::string name = identifier;
  for (char& c : name) {
    if (c == '-' || c == '.') c = '_';
  }
  return "/tmp/" + name + "_si.sock";
}

}  // namespace corvexa::shell
