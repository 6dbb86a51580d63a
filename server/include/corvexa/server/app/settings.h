// Settings: how the server is started, read from command-line flags and the
// environment. A flag beats the variable of the same setting; either beats the
// default. Secrets never have defaults here.
//
// Plain values; parseSettings is a pure function of its inputs.
#pragma once

#include <cstddef>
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
  // The database: "sqlite:PATH" or "postgresql://…". Empty: the SQLite file
  // corvexa.db in the data directory.
  std::string databaseUrl;
  // The PostgreSQL password (environment only), or a file holding it that
  // only its owner can read.
  std::string databasePassword;
  std::string databasePasswordFile;
  // Uploaded files, shared by every server process of one database (they
  // must all see the same directory). Empty: <data dir>/files.
  std::string filesDir;
  std::vector<std::string> allowedOrigins = {"http://localhost:4200", "http://127.0.0.1:4200"};

  // The origin people and the client reach this server at, for the addresses
  // it hands out (uploaded files, reset links, the token issuer). Empty: the
  // listening address.
  std::string publicUrl;

  // Sign-in. Empty values take the defaults derived from the public origin
  // (see SignInConfig).
  std::string authClientId = "corvexa-web";
  std::string authAudience;      // default: public origin + "/core"
  std::string idTokenNamespace;  // default: the public origin
  // Exact addresses an authorisation may return to. Default: "/auth/callback"
  // on the public origin and on each allowed origin.
  std::vector<std::string> authCallbackUrls;
  // The token signing key itself (environment only, never a flag, so it does
  // not show in process lists). Empty: the key file.
  std::string jwtKey;
  std::string jwtKeyFile;  // default: <data dir>/jwt.key
  int64_t idTokenLifetimeSeconds = 3600;
  int64_t refreshTokenLifetimeSeconds = 30 * 24 * 3600;
  // Whether /authorize stands in for Google and Apple by asking for the
  // account's e-mail itself: for development only, since anyone can then
  // sign in to any such account by typing its address. Accepted only with a
  // loopback host.
  bool socialStandIn = false;
  // The OpenID providers behind the Google and Apple buttons, each used
  // when its client id is set. The secret comes from the environment or a
  // file only its owner can read.
  std::string googleIssuer = "https://accounts.google.com";
  std::string googleClientId;
  std::string googleClientSecret;  // environment only
  std::string googleClientSecretFile;
  std::string appleIssuer = "https://appleid.apple.com";
  std::string appleClientId;
  std::string appleClientSecret;  // environment only
  std::string appleClientSecretFile;

  // Mail. Without an SMTP address, mails are written to the outbox folder.
  std::string outboxDir;  // default: <data dir>/outbox
  std::string smtpUrl;    // "smtp://host:587" or "smtps://host:465"
  std::string smtpUser;
  std::string smtpPassword;  // environment only
  std::string mailFrom = "Corvexa <no-reply@localhost>";

  // The largest uploaded file, in bytes.
  uint64_t uploadMaxBytes = 64ull * 1024 * 1024;
  // Uploads one user may start per minute.
  uint64_t uploadsPerUser = 120;

  // Password hashing runs on threads of its own with room for this many
  // hashes more, which wait their turn; a sign-in beyond that is answered
  // 429.
  int passwordHashThreads = 1;
  size_t passwordHashQueue = 64;
  // Sign-in, sign-up and reset attempts per minute, from one client address
  // and for one account; reset mails per account and hour.
  uint64_t authAttemptsPerAddress = 30;
  uint64_t authAttemptsPerAccount = 10;
  uint64_t resetMailsPerAccount = 5;

  // The most client connections open at once.
  size_t maxConnections = 1024;

  // Onboarding: the introduction video's address (default: the public origin
  // + "/static/onboarding/intro.mp4"), and whether the browser extension
  // exists, which makes its two steps part of the checklist.
  std::string introVideoUrl;
  bool browserExtension = false;

  // The assistant's optional wording of answers by a language model: an
  // OpenAI-compatible chat-completions address (off when empty), the model
  // name sent, and the key (environment only). An answer not worded within
  // the time limit is given as quoted.
  std::string assistantLlmUrl;
  std::string assistantLlmModel;
  std::string assistantLlmKey;  // environment only
  int64_t assistantLlmTimeoutMs = 20000;
  // Link previews: hosts the page fetch may reach although they resolve to
  // loopback or private addresses (tests run a local page server), and how
  // long one fetch may take.
  std::vector<std::string> enrichmentAllowHosts;
  int64_t enrichmentTimeoutMs = 10'000;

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
