/*
 * Parses command lines and environment variables into a SettingsOutcome, which holds Settings, a
 * SettingsError or a SettingsHelp, and checks which one comes back and with what values. The
 * parse() helper passes the environment as a map behind a lookup function, so the tests do not
 * depend on the variables of the machine they run on. Valid input is compared field by field with
 * the expected settings. Refused input is checked through its message, which has to contain the
 * flag or variable at fault.
 */
#include "corvexa/server/app/settings.h"

#include <gtest/gtest.h>

#include <map>

namespace corvexa::server {
namespace {

using Env = std::map<std::string, std::string>;

SettingsOutcome parse(std::vector<std::string> args, Env env = {}) {
  return parseSettings(args, [&](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    // An unset variable is reported as nullopt, while one set to an empty string is returned as
    // such. Treating the two alike is left to parseSettings.
    if (it == env.end()) return std::nullopt;
    return it->second;
  });
}

TEST(Settings, DefaultsWithoutFlagsOrEnvironment) {
  // std::get throws when the outcome holds another alternative, so an unexpected error fails the
  // test here and does not compare against defaults.
  auto s = std::get<Settings>(parse({}));
  EXPECT_EQ(s.host, "127.0.0.1");
  EXPECT_EQ(s.port, 8080);
  EXPECT_EQ(s.dataDir, "./var");
  EXPECT_EQ(s.webDir, "web/dist");
  EXPECT_EQ(s.allowedOrigins,
            (std::vector<std::string>{"http://localhost:4200", "http://127.0.0.1:4200"}));
}

TEST(Settings, FlagsBeatEnvironmentWhichBeatsDefaults) {
  // Each case states all four results, so it also shows that setting one value leaves the others
  // at their defaults. Flags are given both as "--port 9001" and as "--port=0".
  struct Case {
    std::vector<std::string> args;
    Env env;
    std::string host;
    uint16_t port;
    std::string dataDir;
    std::string webDir;
  } cases[] = {
      {{}, {{"CORVEXA_PORT", "9000"}}, "127.0.0.1", 9000, "./var", "web/dist"},
      {{"--port", "9001"}, {{"CORVEXA_PORT", "9000"}}, "127.0.0.1", 9001, "./var", "web/dist"},
      {{"--port=0"}, {}, "127.0.0.1", 0, "./var", "web/dist"},
      {{"--host", "::1", "--data-dir=/srv/cx"},
       {{"CORVEXA_HOST", "0.0.0.0"}},
       "::1",
       8080,
       "/srv/cx",
       "web/dist"},
      {{},
       {{"CORVEXA_HOST", "0.0.0.0"}, {"CORVEXA_DATA_DIR", "/d"}, {"CORVEXA_WEB_DIR", "/w"}},
       "0.0.0.0",
       8080,
       "/d",
       "/w"},
      {{"--web-dir", "out"}, {{"CORVEXA_WEB_DIR", "/w"}}, "127.0.0.1", 8080, "./var", "out"},
      // An empty variable counts as unset.
      {{}, {{"CORVEXA_PORT", ""}}, "127.0.0.1", 8080, "./var", "web/dist"},
  };
  for (const auto& c : cases) {
    auto outcome = parse(c.args, c.env);
    // The message is only read when the assertion fails. The settings are taken out after it, once
    // the alternative is known.
    ASSERT_TRUE(std::holds_alternative<Settings>(outcome))
        << std::get<SettingsError>(outcome).message;
    const auto& s = std::get<Settings>(outcome);
    EXPECT_EQ(s.host, c.host);
    EXPECT_EQ(s.port, c.port);
    EXPECT_EQ(s.dataDir, c.dataDir);
    EXPECT_EQ(s.webDir, c.webDir);
  }
}

TEST(Settings, AllowedOriginsAreAListOfExactOrigins) {
  auto s =
      std::get<Settings>(parse({"--allowed-origins", " app://corvexa , http://127.0.0.1:5173,"}));
  // The list is split at commas, blanks around each entry are trimmed, and the empty entry after
  // the last comma is dropped.
  EXPECT_EQ(s.allowedOrigins, (std::vector<std::string>{"app://corvexa", "http://127.0.0.1:5173"}));
  // An explicitly empty list replaces the default origins, so none are allowed. For --port and
  // --data-dir an empty value is an error.
  s = std::get<Settings>(parse({"--allowed-origins="}));
  EXPECT_TRUE(s.allowedOrigins.empty());
  s = std::get<Settings>(parse({}, {{"CORVEXA_ALLOWED_ORIGINS", "https://a.example"}}));
  EXPECT_EQ(s.allowedOrigins, (std::vector<std::string>{"https://a.example"}));
}

TEST(Settings, BadValuesNameTheirSource) {
  struct Case {
    std::vector<std::string> args;
    Env env;
    // The text the message must contain: the flag, the variable or the stray argument that caused
    // the refusal. For example, 70000 is above the largest port, 65535, and "localhost" is refused
    // because the host has to be a numeric address.
    const char* mentions;
  } cases[] = {
      {{"--port", "70000"}, {}, "--port"},
      {{"--port", "80a"}, {}, "--port"},
      {{"--port", "-1"}, {}, "--port"},
      {{"--port="}, {}, "--port"},
      {{}, {{"CORVEXA_PORT", "http"}}, "CORVEXA_PORT"},
      {{"--host", "localhost"}, {}, "--host"},
      {{"--host", "300.1.1.1"}, {}, "--host"},
      {{"--data-dir="}, {}, "--data-dir"},
      {{"--allowed-origins", "*"}, {}, "--allowed-origins"},
      {{"--allowed-origins", "http://a.example/path"}, {}, "--allowed-origins"},
      {{"--allowed-origins", "localhost:4200"}, {}, "--allowed-origins"},
      {{"--port"}, {}, "--port"},
      {{"--verbose"}, {}, "--verbose"},
      {{"8080"}, {}, "8080"},
      // A bad variable is reported even when a flag would override it: the
      // environment is wrong either way.
      {{"--port", "1"}, {{"CORVEXA_PORT", "x"}}, "CORVEXA_PORT"},
  };
  for (const auto& c : cases) {
    auto outcome = parse(c.args, c.env);
    ASSERT_TRUE(std::holds_alternative<SettingsError>(outcome)) << c.mentions;
    EXPECT_NE(std::get<SettingsError>(outcome).message.find(c.mentions), std::string::npos)
        << std::get<SettingsError>(outcome).message;
  }
}

TEST(Settings, HelpListsEveryFlagAndVariable) {
  // Help is returned even though another valid flag comes before it.
  auto outcome = parse({"--port", "1", "--help"});
  ASSERT_TRUE(std::holds_alternative<SettingsHelp>(outcome));
  const std::string& text = std::get<SettingsHelp>(outcome).text;
  for (const char* word :
       {"--host", "--port", "--data-dir", "--web-dir", "--allowed-origins", "CORVEXA_HOST",
        "CORVEXA_PORT", "CORVEXA_DATA_DIR", "CORVEXA_WEB_DIR", "CORVEXA_ALLOWED_ORIGINS"}) {
    EXPECT_NE(text.find(word), std::string::npos) << word;
  }
}

TEST(Settings, SignInMailAndUploadSettings) {
  auto d = std::get<Settings>(parse({}));
  EXPECT_EQ(d.authClientId, "corvexa-web");
  EXPECT_EQ(d.publicUrl, "");
  EXPECT_EQ(d.authAudience, "");
  EXPECT_EQ(d.idTokenLifetimeSeconds, 3600);
  // Thirty days, which is 2,592,000 seconds.
  EXPECT_EQ(d.refreshTokenLifetimeSeconds, 30 * 24 * 3600);
  EXPECT_FALSE(d.socialStandIn) << "the stand-in is for development only";
  EXPECT_FALSE(d.browserExtension);
  // 64 MiB, which is 67,108,864 bytes.
  EXPECT_EQ(d.uploadMaxBytes, 64u * 1024 * 1024);
  EXPECT_EQ(d.smtpUrl, "");

  // Sets values that differ from the defaults wherever possible, so a flag wired to the wrong
  // field is noticed. The signing key and the mail password come in through the environment map,
  // since neither has a flag.
  auto s = std::get<Settings>(
      parse({"--public-url",
             "https://corvexa.example/",
             "--auth-client-id=desk",
             "--auth-audience",
             "https://api.example",
             "--id-token-namespace",
             "https://ns.example",
             "--auth-callback-urls",
             "https://corvexa.example/auth/callback, corvexa-app://localhost/auth/callback",
             "--id-token-ttl",
             "600",
             "--refresh-token-ttl=86400",
             "--social-stand-in",
             "off",
             "--upload-max-bytes",
             "1000",
             "--browser-extension=on",
             "--smtp-url",
             "smtps://mail.example:465",
             "--smtp-user",
             "robot",
             "--mail-from",
             "Corvexa <r@example>",
             "--outbox-dir",
             "/tmp/out",
             "--jwt-key-file",
             "/etc/corvexa/jwt.key",
             "--intro-video-url",
             "https://videos.example/intro.mp4"},
            {{"CORVEXA_JWT_KEY", std::string(40, 'k')}, {"CORVEXA_SMTP_PASSWORD", "pw"}}));
  // The trailing slash of the given URL is removed, so a path can be appended without doubling it.
  EXPECT_EQ(s.publicUrl, "https://corvexa.example");
  EXPECT_EQ(s.authClientId, "desk");
  EXPECT_EQ(s.authAudience, "https://api.example");
  EXPECT_EQ(s.idTokenNamespace, "https://ns.example");
  // A callback may use an application's own scheme, and the blank after the comma is not part of
  // the second entry.
  EXPECT_EQ(s.authCallbackUrls,
            (std::vector<std::string>{"https://corvexa.example/auth/callback",
                                      "corvexa-app://localhost/auth/callback"}));
  EXPECT_EQ(s.idTokenLifetimeSeconds, 600);
  EXPECT_EQ(s.refreshTokenLifetimeSeconds, 86400);
  // "off" equals the default, so this only shows that the word is accepted. browserExtension,
  // given as "on", shows a switch that really changes.
  EXPECT_FALSE(s.socialStandIn);
  EXPECT_EQ(s.uploadMaxBytes, 1000u);
  EXPECT_TRUE(s.browserExtension);
  EXPECT_EQ(s.smtpUrl, "smtps://mail.example:465");
  EXPECT_EQ(s.smtpUser, "robot");
  EXPECT_EQ(s.smtpPassword, "pw");
  EXPECT_EQ(s.mailFrom, "Corvexa <r@example>");
  EXPECT_EQ(s.outboxDir, "/tmp/out");
  EXPECT_EQ(s.jwtKeyFile, "/etc/corvexa/jwt.key");
  EXPECT_EQ(s.jwtKey, std::string(40, 'k'));
  EXPECT_EQ(s.introVideoUrl, "https://videos.example/intro.mp4");
}

TEST(Settings, SecretsComeOnlyFromTheEnvironment) {
  for (const char* flag : {"--jwt-key", "--smtp-password"}) {
    // The flags are refused even with a value, since a command line can be visible to other users
    // of the machine.
    auto outcome = parse({flag, "value-of-the-secret"});
    ASSERT_TRUE(std::holds_alternative<SettingsError>(outcome)) << flag;
  }
  const std::string help = settingsHelp();
  EXPECT_NE(help.find("CORVEXA_JWT_KEY="), std::string::npos);
  EXPECT_NE(help.find("CORVEXA_SMTP_PASSWORD="), std::string::npos);
  // The space after the name matters: without it the search would also hit --jwt-key-file, which
  // is a real flag.
  EXPECT_EQ(help.find("--jwt-key "), std::string::npos);
}

TEST(Settings, BadSignInAndMailValuesNameTheirSource) {
  struct Case {
    std::vector<std::string> args;
    // A public URL must be http or https without a path or user name. A callback needs a scheme
    // and a path but no query. Lifetimes must be positive numbers, and a line break in the sender
    // is refused because it could start another mail header.
    const char* mentions;
  } cases[] = {
      {{"--public-url", "ftp://x.example"}, "--public-url"},
      {{"--public-url", "https://x.example/path"}, "--public-url"},
      {{"--public-url", "https://user@x.example"}, "--public-url"},
      {{"--auth-callback-urls", "https://x.example/cb?next=evil"}, "--auth-callback-urls"},
      {{"--auth-callback-urls", "https://x.example"}, "--auth-callback-urls"},
      {{"--auth-callback-urls", "/auth/callback"}, "--auth-callback-urls"},
      {{"--id-token-ttl", "0"}, "--id-token-ttl"},
      {{"--refresh-token-ttl", "soon"}, "--refresh-token-ttl"},
      {{"--upload-max-bytes", "-5"}, "--upload-max-bytes"},
      {{"--social-stand-in", "maybe"}, "--social-stand-in"},
      {{"--smtp-url", "http://mail.example"}, "--smtp-url"},
      {{"--mail-from", "a@b.c\r\nBcc: x@y.z"}, "--mail-from"},
      {{"--intro-video-url", "javascript:alert(1)"}, "--intro-video-url"},
  };
  for (const auto& c : cases) {
    auto outcome = parse(c.args);
    ASSERT_TRUE(std::holds_alternative<SettingsError>(outcome)) << c.mentions;
    EXPECT_NE(std::get<SettingsError>(outcome).message.find(c.mentions), std::string::npos)
        << std::get<SettingsError>(outcome).message;
  }
  // A key that is too short still parses, so code that uses jwtKey cannot take its length as
  // already checked here.
  auto outcome = parse({}, {{"CORVEXA_JWT_KEY", "short"}});
  EXPECT_TRUE(std::holds_alternative<Settings>(outcome)) << "checked where the key is loaded";
}

TEST(Settings, LimitsAndSocialProviders) {
  auto d = std::get<Settings>(parse({}));
  // The defaults are pinned by number, so changing one in the settings code has to be matched
  // here.
  EXPECT_EQ(d.passwordHashThreads, 1);
  EXPECT_EQ(d.passwordHashQueue, 64u);
  EXPECT_EQ(d.authAttemptsPerAddress, 30u);
  EXPECT_EQ(d.authAttemptsPerAccount, 10u);
  EXPECT_EQ(d.resetMailsPerAccount, 5u);
  EXPECT_EQ(d.uploadsPerUser, 120u);
  EXPECT_EQ(d.googleIssuer, "https://accounts.google.com");
  EXPECT_EQ(d.appleIssuer, "https://appleid.apple.com");
  EXPECT_EQ(d.googleClientId, "");

  // Every limit gets a value different from its default. The Google client secret comes from its
  // variable, while for Apple a file path is given.
  auto s = std::get<Settings>(parse(
      {"--password-hash-threads=2", "--password-hash-queue=8", "--auth-attempts-per-address=5",
       "--auth-attempts-per-account=3", "--reset-mails-per-account=2", "--uploads-per-user=9",
       "--google-issuer=https://login.team.example/", "--google-client-id=g-id",
       "--apple-client-id", "com.example.web", "--apple-client-secret-file=/etc/corvexa/apple"},
      {{"CORVEXA_GOOGLE_CLIENT_SECRET", "g-secret"}}));
  EXPECT_EQ(s.passwordHashThreads, 2);
  EXPECT_EQ(s.passwordHashQueue, 8u);
  EXPECT_EQ(s.authAttemptsPerAddress, 5u);
  EXPECT_EQ(s.authAttemptsPerAccount, 3u);
  EXPECT_EQ(s.resetMailsPerAccount, 2u);
  EXPECT_EQ(s.uploadsPerUser, 9u);
  // The slash at the end of the given issuer is dropped, as with the public URL.
  EXPECT_EQ(s.googleIssuer, "https://login.team.example");
  EXPECT_EQ(s.googleClientId, "g-id");
  EXPECT_EQ(s.googleClientSecret, "g-secret");
  EXPECT_EQ(s.appleClientId, "com.example.web");
  EXPECT_EQ(s.appleClientSecretFile, "/etc/corvexa/apple");
  // Position 0 means that the message starts with "unknown": the flag is treated like any name
  // that does not exist.
  EXPECT_EQ(std::get<SettingsError>(parse({"--google-client-secret", "x"})).message.find("unknown"),
            0u)
      << "a secret is never a flag";

  struct Case {
    std::vector<std::string> args;
    const char* mentions;
  } cases[] = {
      {{"--google-issuer", "http://accounts.example"}, "--google-issuer"},
      {{"--apple-issuer", "https://user@apple.example"}, "--apple-issuer"},
      {{"--google-client-id", "a b"}, "--google-client-id"},
      {{"--password-hash-threads", "0"}, "--password-hash-threads"},
      {{"--password-hash-queue", "100000"}, "--password-hash-queue"},
      {{"--auth-attempts-per-address", "many"}, "--auth-attempts-per-address"},
  };
  for (const auto& c : cases) {
    auto outcome = parse(c.args);
    ASSERT_TRUE(std::holds_alternative<SettingsError>(outcome)) << c.mentions;
    EXPECT_NE(std::get<SettingsError>(outcome).message.find(c.mentions), std::string::npos)
        << std::get<SettingsError>(outcome).message;
  }
  EXPECT_TRUE(std::holds_alternative<Settings>(parse({"--google-issuer=http://127.0.0.1:9000"})))
      << "plain http only to a provider on this machine";
}

TEST(Settings, UrlBracketsIpv6Hosts) {
  Settings s;
  // The port is the argument and not s.port, so the address can show the port really bound when
  // the setting is 0.
  EXPECT_EQ(s.url(43121), "http://127.0.0.1:43121");
  s.host = "::1";
  // An IPv6 address contains colons, and the brackets keep them apart from the one before the
  // port. The port is written out even when it is 80, the default for http.
  EXPECT_EQ(s.url(80), "http://[::1]:80");
}

}  // namespace
}  // namespace corvexa::server
