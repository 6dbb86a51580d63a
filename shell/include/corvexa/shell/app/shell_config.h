// The desktop program's configuration: product, window, origin, content
// security policy hosts, single-instance socket and updater. Release builds
// take every value from the build settings (`ShellConfig::fromBuildSettings`);
// tests build their own to point at temporary places.
//
// Plain data; safe to copy between threads.
#pragma once

#include <string>
#include <vector>

namespace corvexa::shell {

// The scheme and host of the origin the client is served from. The origin must
// never change between versions: the client's local storage is keyed by it.
inline constexpr const char* kAppScheme = "corvexa-app";
inline constexpr const char* kAppHost = "localhost";
inline constexpr const char* kAppOrigin = "corvexa-app://localhost";
// The scheme of links into the client ("corvexa://...").
inline constexpr const char* kLinkScheme = "corvexa";
inline constexpr const char* kDeepLinkEvent = "deep-link://new-url";

struct ShellConfig {
  std::string productName = "Corvexa";
  std::string version;
  std::string identifier = "com.corvexa.app";
  std::string windowLabel = "main";
  int windowWidth = 800;
  int windowHeight = 600;
  std::string entry = "index.html";

  // The origin of the Corvexa server and the core API's base address.
  std::string serverOrigin;
  std::string coreApiUrl;

  // Content security policy hosts.
  std::vector<std::string> styleHosts;
  std::vector<std::string> fontHosts;
  std::vector<std::string> embedOrigins;
  std::vector<std::string> connectHosts;

  // Set in development builds only: the client is loaded from this address
  // instead of the embedded files.
  std::string developmentUrl;

  // Where the single-instance socket lives; empty: derived from `identifier`.
  std::string singleInstancePath;
  // Where the web view keeps local storage; empty: under $XDG_DATA_HOME.
  std::string dataDirectory;

  // Updater: manifest address, this build's platform key, and the Base64 of
  // the minisign public-key file (empty: updates are refused).
  std::string updaterEndpoint;
  std::string platform;
  std::string updaterPublicKey;
  // The installed program that updates replace and restarts run; empty: the
  // running executable.
  std::string installedProgram;

  static ShellConfig fromBuildSettings();

  // The origin the bridge answers and the window opens: the app origin, or the
  // development server in development builds.
  std::string clientOrigin() const;
  std::string startUrl() const;
  std::string socketPath() const;
};

// "/tmp/" + the identifier with "-" and "." replaced by "_" + "_si.sock".
std::string singleInstanceSocketPath(const std::string& identifier);

// Splits a space-separated build setting into its words.
std::vector<std::string> splitWords(const std::string& text);

}  // namespace corvexa::shell
