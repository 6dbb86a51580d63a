/*
 * Builds the server's settings from environment variables and command-line arguments, and prints
 * the help text from the same option table. Parsing walks the table once for the environment and
 * then goes through the arguments, so a flag overwrites what a variable set. Both passes hand each
 * value to one function that checks it and stores it in the matching field. The first bad value
 * ends parsing with an error naming the variable or flag it came from. Options that nobody sets
 * keep the values a fresh Settings starts with.
 */
#include "corvexa/server/app/settings.h"

#include <arpa/inet.h>

#include <array>
#include <charconv>
#include <optional>
#include <vector>

#include "corvexa/server/db/database_url.h"

namespace corvexa::server {
namespace {

// One row per option. The variable name is the key that parsing passes on, because rows for
// secrets have no flag to go by. The last two fields serve only the help text.
struct Option {
  const char* flag;  // null: environment only (secrets)
  const char* env;
  const char* valueName;
  // A line break inside the text must be followed by six spaces, as settingsHelp indents only the
  // first line.
  const char* help;
};

// Row order is the order of the help text and the order in which variables are applied. A new
// option needs a row here and a branch in apply; with the row alone it would be accepted, listed
// in the help and have no effect.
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
    Option{"--database-url", "CORVEXA_DATABASE_URL", "URL",
           "the database: sqlite:PATH or postgresql://user@host:5432/db (no password\n"
           "      in it); default sqlite:<data dir>/corvexa.db"},
    Option{"--database-password-file", "CORVEXA_DATABASE_PASSWORD_FILE", "FILE",
           "a file holding the PostgreSQL password, readable by its owner only (0600)"},
    Option{nullptr, "CORVEXA_DATABASE_PASSWORD", "PASSWORD",
           "the PostgreSQL password; wins over the password file"},
    Option{"--files-dir", "CORVEXA_FILES_DIR", "DIR",
           "where uploaded files are kept; every server process of one database\n"
           "      must share it (default <data dir>/files)"},
    Option{"--allowed-origins", "CORVEXA_ALLOWED_ORIGINS", "LIST",
           "comma-separated origins whose pages may call the server (CORS);\n"
           "      default http://localhost:4200,http://127.0.0.1:4200; empty allows none"},
    Option{"--public-url", "CORVEXA_PUBLIC_URL", "ORIGIN",
           "the origin this server is reached at, used in the addresses it hands\n"
           "      out (files, reset links, token issuer); default: the listening address"},
    Option{"--auth-client-id", "CORVEXA_AUTH_CLIENT_ID", "ID",
           "the web client's id at the sign-in service (default corvexa-web)"},
    Option{"--auth-audience", "CORVEXA_AUTH_AUDIENCE", "TEXT",
           "audience of access tokens (default: the public origin + /core)"},
    Option{"--id-token-namespace", "CORVEXA_ID_TOKEN_NAMESPACE", "TEXT",
           "prefix of the ID token's claim <namespace>/users/uuid\n"
           "      (default: the public origin)"},
    Option{"--auth-callback-urls", "CORVEXA_AUTH_CALLBACK_URLS", "LIST",
           "comma-separated exact addresses a Google or Apple sign-in may return to;\n"
           "      default /auth/callback on the public origin and on each allowed origin"},
    Option{"--jwt-key-file", "CORVEXA_JWT_KEY_FILE", "FILE",
           "the token signing key, generated with mode 0600 when missing\n"
           "      (default <data dir>/jwt.key)"},
    Option{nullptr, "CORVEXA_JWT_KEY", "KEY",
           "the token signing key itself, at least 32 bytes; wins over the key file"},
    Option{"--id-token-ttl", "CORVEXA_ID_TOKEN_TTL", "SECONDS",
           "lifetime of ID and access tokens (default 3600)"},
    Option{"--refresh-token-ttl", "CORVEXA_REFRESH_TOKEN_TTL", "SECONDS",
           "lifetime of refresh tokens (default 2592000, 30 days)"},
    Option{"--social-stand-in", "CORVEXA_SOCIAL_STAND_IN", "on|off",
           "DEVELOPMENT ONLY: Google and Apple sign-in stood in for by a page that\n"
           "      asks for the e-mail and trusts it, so anyone can enter any such\n"
           "      account; only with a loopback --host (default off)"},
    Option{"--google-issuer", "CORVEXA_GOOGLE_ISSUER", "URL",
           "the OpenID provider behind \"Continue with Google\"\n"
           "      (default https://accounts.google.com)"},
    Option{"--google-client-id", "CORVEXA_GOOGLE_CLIENT_ID", "ID",
           "this server's client id at that provider; Google sign-in is on when set.\n"
           "      Register <public origin>/lo/oidc/callback as its redirect address"},
    Option{"--google-client-secret-file", "CORVEXA_GOOGLE_CLIENT_SECRET_FILE", "FILE",
           "a file holding the client secret, readable by its owner only (0600)"},
    Option{nullptr, "CORVEXA_GOOGLE_CLIENT_SECRET", "SECRET",
           "the Google client secret; wins over the secret file"},
    Option{"--apple-issuer", "CORVEXA_APPLE_ISSUER", "URL",
           "the OpenID provider behind \"Continue with Apple\"\n"
           "      (default https://appleid.apple.com)"},
    Option{"--apple-client-id", "CORVEXA_APPLE_CLIENT_ID", "ID",
           "this server's client (services) id at that provider; Apple sign-in is on\n"
           "      when set"},
    Option{"--apple-client-secret-file", "CORVEXA_APPLE_CLIENT_SECRET_FILE", "FILE",
           "a file holding the client secret, readable by its owner only (0600)"},
    Option{nullptr, "CORVEXA_APPLE_CLIENT_SECRET", "SECRET",
           "the Apple client secret; wins over the secret file"},
    Option{"--outbox-dir", "CORVEXA_OUTBOX_DIR", "DIR",
           "where mails are written as .eml files when no SMTP server is set\n"
           "      (default <data dir>/outbox)"},
    Option{"--smtp-url", "CORVEXA_SMTP_URL", "URL",
           "send mails over SMTP instead: smtp://host:587 (STARTTLS required) or\n"
           "      smtps://host:465"},
    Option{"--smtp-user", "CORVEXA_SMTP_USER", "NAME", "SMTP user name"},
    Option{nullptr, "CORVEXA_SMTP_PASSWORD", "PASSWORD", "SMTP password"},
    Option{"--mail-from", "CORVEXA_MAIL_FROM", "ADDRESS",
           "sender of the server's mails (default \"Corvexa <no-reply@localhost>\")"},
    Option{"--upload-max-bytes", "CORVEXA_UPLOAD_MAX_BYTES", "BYTES",
           "the largest uploaded file (default 67108864, 64 MiB)"},
    Option{"--max-connections", "CORVEXA_MAX_CONNECTIONS", "N",
           "the most client connections open at once; more are answered 503\n"
           "      (default 1024)"},
    Option{"--uploads-per-user", "CORVEXA_UPLOADS_PER_USER", "COUNT",
           "uploads one user may start per minute (default 120)"},
    Option{"--password-hash-threads", "CORVEXA_PASSWORD_HASH_THREADS", "COUNT",
           "threads that hash passwords, apart from the request workers (default 1)"},
    Option{"--password-hash-queue", "CORVEXA_PASSWORD_HASH_QUEUE", "COUNT",
           "password hashes that may wait for a thread; a sign-in beyond that is\n"
           "      answered 429 with Retry-After (default 64)"},
    Option{"--auth-attempts-per-address", "CORVEXA_AUTH_ATTEMPTS_PER_ADDRESS", "COUNT",
           "sign-in, sign-up and reset attempts one client address may make per\n"
           "      minute (default 30)"},
    Option{"--auth-attempts-per-account", "CORVEXA_AUTH_ATTEMPTS_PER_ACCOUNT", "COUNT",
           "sign-in, sign-up and reset attempts for one account per minute\n"
           "      (default 10)"},
    Option{"--reset-mails-per-account", "CORVEXA_RESET_MAILS_PER_ACCOUNT", "COUNT",
           "password-reset mails sent to one account per hour (default 5)"},
    Option{"--intro-video-url", "CORVEXA_INTRO_VIDEO_URL", "URL",
           "address of the introduction video of the onboarding steps\n"
           "      (default: the public origin + /static/onboarding/intro.mp4)"},
    Option{"--browser-extension", "CORVEXA_BROWSER_EXTENSION", "on|off",
           "whether the browser extension's steps belong to the checklist\n"
           "      (default off)"},
    Option{"--assistant-llm-url", "CORVEXA_ASSISTANT_LLM_URL", "URL",
           "an OpenAI-compatible chat-completions address that words the assistant's\n"
           "      answers from the quoted items (default: off, answers are quotes)"},
    Option{"--assistant-llm-model", "CORVEXA_ASSISTANT_LLM_MODEL", "NAME",
           "the model name sent to that address"},
    Option{nullptr, "CORVEXA_ASSISTANT_LLM_KEY", "KEY", "the key sent to that address"},
    Option{"--enrichment-allow-hosts", "CORVEXA_ENRICHMENT_ALLOW_HOSTS", "LIST",
           "comma-separated hosts that link previews may fetch although they are\n"
           "      loopback or private addresses (for tests); default none"},
};

// Strips spaces and tabs only, so a line break stays and is left for the caller's character check.
// The result is a view into the same storage and lives no longer than the text passed in.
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

// Empty items are dropped, so "a, ,b," gives "a" and "b", and an empty value gives an empty list.
// The items are views into the value, which must outlive them; callers copy the ones they keep.
std::vector<std::string_view> splitList(std::string_view value) {
  std::vector<std::string_view> items;
  while (!value.empty()) {
    size_t comma = value.find(',');
    std::string_view item = trim(value.substr(0, comma));
    // Without a comma, the item above was the whole remainder (substr cut at npos), so the rest
    // becomes empty and the loop ends.
    value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

// An absolute http or https address without credentials, query or fragment.
bool isHttpUrl(std::string_view text) {
  std::string_view rest;
  if (text.rfind("http://", 0) == 0) {
    rest = text.substr(7);
  } else if (text.rfind("https://", 0) == 0) {
    rest = text.substr(8);
  } else {
    return false;
  }
  if (rest.empty() || rest.front() == '/') return false;
  for (char c : rest) {
    // Since '?' and '#' fail here, a caller that permits a query must pass only the part before
    // it. The '@' is refused anywhere in the address, the path included, which keeps out
    // "user:pw@host".
    if (c <= ' ' || c == 0x7f || c == '?' || c == '#' || c == '@' || c == '\\') return false;
  }
  return true;
}

// An origin (see isOrigin) followed by a path, with no query or fragment:
// "http://127.0.0.1:8080/auth/callback", "corvexa-app://localhost/auth/callback".
bool isCallbackUrl(std::string_view text) {
  size_t sep = text.find("://");
  if (sep == std::string_view::npos) return false;
  size_t slash = text.find('/', sep + 3);
  if (slash == std::string_view::npos || !isOrigin(text.substr(0, slash))) return false;
  for (char c : text.substr(slash)) {
    // The cast matters where char is signed: without it, bytes from 0x80 up would be negative and
    // count as less than a space.
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f || c == '?' || c == '#' || c == '\\') {
      return false;
    }
  }
  return true;
}

// The words are matched exactly and in lower case; "ON" or an empty value gives nullopt, which
// apply reports as an error instead of taking it for off.
std::optional<bool> parseSwitch(std::string_view value) {
  if (value == "on" || value == "true" || value == "1" || value == "yes") return true;
  if (value == "off" || value == "false" || value == "0" || value == "no") return false;
  return std::nullopt;
}

// The whole text must be one decimal number of at least 1. "12x" fails because parsing stops
// before the end, "-1" and "+1" fail because from_chars takes neither sign for an unsigned type,
// and a number beyond 64 bits fails through ec. Upper limits are left to the caller.
std::optional<uint64_t> parsePositive(std::string_view value) {
  uint64_t n = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (ec != std::errc() || end != value.data() + value.size() || value.empty() || n == 0) {
    return std::nullopt;
  }
  return n;
}

// Applies one value to `settings`; an error message names `source`. `name`
// is the option's variable, which every option has.
std::optional<std::string> apply(Settings& settings, std::string_view name,
                                 const std::string& value, const std::string& source) {
  // Branches below compare flags, so the variable name is translated first: "CORVEXA_PORT" becomes
  // "--port". An option without a flag keeps its variable name here, which is why the branches for
  // secrets test `name` instead.
  std::string_view flag = name;
  for (const auto& o : kOptions) {
    if (name == o.env && o.flag) flag = o.flag;
  }
  if (flag == "--host") {
    if (!isIpAddress(value)) return source + ": not an IP address: \"" + value + "\"";
    settings.host = value;
  } else if (flag == "--port") {
    unsigned port = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
    // Parsing into a wider type lets 65536 and above be read and then refused, where a cast alone
    // would wrap them round to another port. Zero passes, as it asks for any free port.
    if (ec != std::errc() || end != value.data() + value.size() || value.empty() || port > 65535) {
      return source + ": not a port number (0 to 65535): \"" + value + "\"";
    }
    settings.port = static_cast<uint16_t>(port);
  } else if (flag == "--data-dir" || flag == "--web-dir" || flag == "--files-dir") {
    // A NUL byte is legal in a std::string but ends a C path, so a path holding one would name a
    // different place when opened.
    if (value.empty() || value.find('\0') != std::string::npos) return source + ": empty directory";
    if (flag == "--data-dir") settings.dataDir = value;
    if (flag == "--web-dir") settings.webDir = value;
    if (flag == "--files-dir") settings.filesDir = value;
  } else if (flag == "--database-url") {
    // Parsed only to find mistakes at startup; the settings keep the text itself, not the parsed
    // form.
    auto url = db::parseDatabaseUrl(value);
    if (!url.isOk()) return source + ": " + url.status().message();
    settings.databaseUrl = value;
  } else if (flag == "--database-password-file") {
    if (value.empty() || value.find('\0') != std::string::npos) return source + ": not a path";
    settings.databasePasswordFile = value;
  } else if (name == "CORVEXA_DATABASE_PASSWORD") {
    // Secrets are stored as given, and none of their branches returns an error, so a secret's
    // value never gets into a message from here.
    settings.databasePassword = value;
  } else if (flag == "--allowed-origins") {
    // Collected in a local list and moved over only when every item has passed. The new list
    // replaces the old one instead of adding to it, so origins from the flag push out those from
    // the variable, and an empty flag value leaves no origins at all.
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
  } else if (flag == "--public-url") {
    std::string url = value;
    while (!url.empty() && url.back() == '/') url.pop_back();
    if (!isHttpUrl(url) || url.find('/', url.find("://") + 3) != std::string::npos) {
      return source + ": not an http or https origin: \"" + value + "\"";
    }
    settings.publicUrl = url;
  } else if (flag == "--auth-client-id" || flag == "--auth-audience" ||
             flag == "--id-token-namespace" || flag == "--smtp-user" || flag == "--mail-from") {
    // Line breaks count as control characters, so none can get into the sender or the SMTP user
    // name. Bytes from 0x80 up pass thanks to the cast, so names in UTF-8 work, and an empty value
    // is accepted.
    for (char c : value) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
        return source + ": control characters are not allowed";
      }
    }
    if (flag == "--auth-client-id") settings.authClientId = value;
    if (flag == "--auth-audience") settings.authAudience = value;
    if (flag == "--id-token-namespace") settings.idTokenNamespace = value;
    if (flag == "--smtp-user") settings.smtpUser = value;
    if (flag == "--mail-from") settings.mailFrom = value;
  } else if (flag == "--auth-callback-urls") {
    // As with the allowed origins, one bad address refuses the whole list and leaves the earlier
    // one in place.
    std::vector<std::string> urls;
    for (std::string_view item : splitList(value)) {
      if (!isCallbackUrl(item)) {
        return source + ": not an origin followed by a path, without query: \"" +
               std::string(item) + "\"";
      }
      urls.emplace_back(item);
    }
    settings.authCallbackUrls = std::move(urls);
  } else if (flag == "--jwt-key-file" || flag == "--outbox-dir") {
    // Unlike the directories above, an empty value is accepted here.
    if (value.find('\0') != std::string::npos) return source + ": not a path";
    (flag == "--jwt-key-file" ? settings.jwtKeyFile : settings.outboxDir) = value;
  } else if (name == "CORVEXA_JWT_KEY") {
    settings.jwtKey = value;
  } else if (name == "CORVEXA_SMTP_PASSWORD") {
    settings.smtpPassword = value;
  } else if (flag == "--id-token-ttl" || flag == "--refresh-token-ttl" ||
             flag == "--upload-max-bytes") {
    auto n = parsePositive(value);
    // The cap of 2^40 lies far below the int64_t maximum, so the casts below cannot turn a
    // lifetime negative.
    if (!n || *n > (1ull << 40)) return source + ": not a positive number: \"" + value + "\"";
    if (flag == "--id-token-ttl") settings.idTokenLifetimeSeconds = static_cast<int64_t>(*n);
    if (flag == "--refresh-token-ttl") {
      settings.refreshTokenLifetimeSeconds = static_cast<int64_t>(*n);
    }
    if (flag == "--upload-max-bytes") settings.uploadMaxBytes = *n;
  } else if (flag == "--max-connections") {
    auto n = parsePositive(value);
    // Zero is refused along with bad text, so there is no value that means "no limit"; the cap is
    // one million.
    if (!n || *n > 1'000'000) return source + ": not a positive number: \"" + value + "\"";
    settings.maxConnections = static_cast<size_t>(*n);
  } else if (flag == "--social-stand-in" || flag == "--browser-extension") {
    auto on = parseSwitch(value);
    if (!on) return source + ": not on or off: \"" + value + "\"";
    (flag == "--social-stand-in" ? settings.socialStandIn : settings.browserExtension) = *on;
  } else if (flag == "--uploads-per-user" || flag == "--password-hash-threads" ||
             flag == "--password-hash-queue" || flag == "--auth-attempts-per-address" ||
             flag == "--auth-attempts-per-account" || flag == "--reset-mails-per-account") {
    auto n = parsePositive(value);
    bool hashing = flag == "--password-hash-threads" || flag == "--password-hash-queue";
    // Three caps share this test: 64 for hash threads, 1024 for the hash queue and one million for
    // the per-minute and per-hour counts. So 100 is refused as a thread count but fine as a queue
    // length. The thread cap also keeps the cast to int below exact.
    if (!n || *n > 1'000'000 || (hashing && *n > 1024) ||
        (flag == "--password-hash-threads" && *n > 64)) {
      return source + ": not a positive number in range: \"" + value + "\"";
    }
    if (flag == "--uploads-per-user") settings.uploadsPerUser = *n;
    if (flag == "--password-hash-threads") settings.passwordHashThreads = static_cast<int>(*n);
    if (flag == "--password-hash-queue") settings.passwordHashQueue = *n;
    if (flag == "--auth-attempts-per-address") settings.authAttemptsPerAddress = *n;
    if (flag == "--auth-attempts-per-account") settings.authAttemptsPerAccount = *n;
    if (flag == "--reset-mails-per-account") settings.resetMailsPerAccount = *n;
  } else if (flag == "--google-issuer" || flag == "--apple-issuer") {
    std::string url = value;
    while (url.size() > 8 && url.back() == '/') url.pop_back();
    bool loopback = url.rfind("http://127.", 0) == 0 || url.rfind("http://localhost", 0) == 0 ||
                    url.rfind("http://[::1]", 0) == 0;
    if (!isHttpUrl(url) || (url.rfind("https://", 0) != 0 && !loopback)) {
      return source + ": not an https address (plain http only on loopback): \"" + value + "\"";
    }
    (flag == "--google-issuer" ? settings.googleIssuer : settings.appleIssuer) = url;
  } else if (flag == "--google-client-id" || flag == "--apple-client-id") {
    for (char c : value) {
      // Stricter than the text options above: the space itself (0x20) is refused too, so an id
      // pasted with a blank at either end is reported instead of stored.
      if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) {
        return source + ": spaces and control characters are not allowed";
      }
    }
    (flag == "--google-client-id" ? settings.googleClientId : settings.appleClientId) = value;
  } else if (flag == "--google-client-secret-file" || flag == "--apple-client-secret-file") {
    if (value.empty() || value.find('\0') != std::string::npos) return source + ": not a path";
    (flag == "--google-client-secret-file" ? settings.googleClientSecretFile
                                           : settings.appleClientSecretFile) = value;
  } else if (name == "CORVEXA_GOOGLE_CLIENT_SECRET") {
    settings.googleClientSecret = value;
  } else if (name == "CORVEXA_APPLE_CLIENT_SECRET") {
    settings.appleClientSecret = value;
  } else if (flag == "--smtp-url") {
    // Only the scheme is checked at this point. The message leaves the value out, so credentials
    // typed into the address are not repeated in the error.
    if (value.rfind("smtp://", 0) != 0 && value.rfind("smtps://", 0) != 0) {
      return source + ": not an smtp:// or smtps:// address";
    }
    settings.smtpUrl = value;
  } else if (flag == "--assistant-llm-url") {
    // Only the part before a query or fragment is checked, because isHttpUrl refuses both marks,
    // but the whole address is stored. An empty value is allowed, so an empty flag can undo an
    // address set by the variable.
    if (!value.empty() && !isHttpUrl(value.substr(0, value.find_first_of("?#")))) {
      return source + ": not an http or https address: \"" + value + "\"";
    }
    settings.assistantLlmUrl = value;
  } else if (flag == "--assistant-llm-model") {
    for (char c : value) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
        return source + ": control characters are not allowed";
      }
    }
    settings.assistantLlmModel = value;
  } else if (name == "CORVEXA_ASSISTANT_LLM_KEY") {
    settings.assistantLlmKey = value;
  } else if (flag == "--enrichment-allow-hosts") {
    std::vector<std::string> hosts;
    for (std::string_view item : splitList(value)) {
      for (char c : item) {
        // The colon admits bare IPv6 addresses such as "::1"; brackets, slashes and wildcards are
        // refused. Letters keep their case as given.
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '.' || c == ':';
        if (!ok) return source + ": not a host name or address: \"" + std::string(item) + "\"";
      }
      hosts.emplace_back(item);
    }
    settings.enrichmentAllowHosts = std::move(hosts);
  } else if (flag == "--intro-video-url") {
    // A query is allowed in the same way as for the assistant's address, but an empty value is an
    // error here.
    if (!isHttpUrl(value.substr(0, value.find_first_of("?#")))) {
      return source + ": not an http or https address: \"" + value + "\"";
    }
    settings.introVideoUrl = value;
  }
  return std::nullopt;
}

}  // namespace

std::string Settings::url(uint16_t actualPort) const {
  bool v6 = host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(actualPort);
}

// Goes through the table twice, first for rows with a flag and then for those set by variable
// only, so secrets end up in a section of their own wherever their rows stand.
std::string settingsHelp() {
  std::string text =
      "Usage: corvexa-server [options]\n"
      "\n"
      "Serves Corvexa's core API and the built web client. Every option can also be\n"
      "set by the environment variable shown; an option given on the command line\n"
      "wins over the variable.\n"
      "\n";
  for (const auto& o : kOptions) {
    if (!o.flag) continue;
    std::string left = std::string("  ") + o.flag + " " + o.valueName;
    text += left + "\n      " + o.help + "\n      environment: " + o.env + "\n";
  }
  text += "  --help\n      print this text and exit\n";
  text +=
      "\nSecrets are read from the environment only, never from flags, so they do\nnot show in "
      "process lists:\n";
  for (const auto& o : kOptions) {
    if (o.flag) continue;
    text += std::string("  ") + o.env + "=" + o.valueName + "\n      " + o.help + "\n";
  }
  return text;
}

SettingsOutcome parseSettings(const std::vector<std::string>& args,
                              const std::function<std::optional<std::string>(const char*)>& env) {
  Settings settings;
  // The environment first, so that flags applied afterwards win.
  for (const auto& o : kOptions) {
    auto value = env(o.env);
    // A variable set to nothing counts as unset and keeps the default. Only a flag can pass an
    // empty value on, as in "--allowed-origins=".
    if (!value || value->empty()) continue;
    if (auto error = apply(settings, o.env, *value, o.env)) return SettingsError{*error};
  }
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // Help wins over any arguments after it, but a bad variable or an earlier bad argument is
    // reported first. Behind a flag that still waits for its value, "--help" is taken as that
    // value and never gets here.
    if (arg == "--help" || arg == "-h") return SettingsHelp{settingsHelp()};
    // Without '=' find gives npos and the name is the whole argument. Only the first '=' splits,
    // so a value may contain more of them, as in an address with a query.
    std::string_view name = arg.substr(0, arg.find('='));
    const Option* option = nullptr;
    for (const auto& o : kOptions) {
      if (o.flag && name == o.flag) option = &o;
    }
    if (!option) return SettingsError{"unknown option \"" + std::string(arg) + "\" (see --help)"};
    std::string value;
    // A shorter name means that there was an '='. For "--port=80" the name has 6 characters and
    // the value starts at index 7; "--port=" gives an empty value and does not reach for the next
    // argument.
    if (name.size() < arg.size()) {
      value = std::string(arg.substr(name.size() + 1));
    } else if (i + 1 < args.size()) {
      // Moving the index on keeps the value from being read as an option in the next round. It is
      // taken whatever it looks like: in "--host --port" the second word becomes the host and is
      // refused as not an IP address.
      value = args[++i];
    } else {
      return SettingsError{std::string(option->flag) + " needs a value"};
    }
    // Looked up by variable but reported by flag, so the message names what the user typed. A flag
    // given twice is applied twice, and the last one stands.
    if (auto error = apply(settings, option->env, value, option->flag)) {
      return SettingsError{*error};
    }
  }
  return settings;
}

}  // namespace corvexa::server
