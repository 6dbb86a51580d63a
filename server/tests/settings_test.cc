#include "corvexa/server/settings.h"

#include <gtest/gtest.h>

#include <map>

namespace corvexa::server {
namespace {

using Env = std::map<std::string, std::string>;

SettingsOutcome parse(std::vector<std::string> args, Env env = {}) {
  return parseSettings(args, [&](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  });
}

TEST(Settings, DefaultsWithoutFlagsOrEnvironment) {
  auto s = std::get<Settings>(parse({}));
  EXPECT_EQ(s.host, "127.0.0.1");
  EXPECT_EQ(s.port, 8080);
  EXPECT_EQ(s.dataDir, "./var");
  EXPECT_EQ(s.webDir, "web/dist");
  EXPECT_EQ(s.allowedOrigins,
            (std::vector<std::string>{"http://localhost:4200", "http://127.0.0.1:4200"}));
}

TEST(Settings, FlagsBeatEnvironmentWhichBeatsDefaults) {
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
  EXPECT_EQ(s.allowedOrigins, (std::vector<std::string>{"app://corvexa", "http://127.0.0.1:5173"}));
  s = std::get<Settings>(parse({"--allowed-origins="}));
  EXPECT_TRUE(s.allowedOrigins.empty());
  s = std::get<Settings>(parse({}, {{"CORVEXA_ALLOWED_ORIGINS", "https://a.example"}}));
  EXPECT_EQ(s.allowedOrigins, (std::vector<std::string>{"https://a.example"}));
}

TEST(Settings, BadValuesNameTheirSource) {
  struct Case {
    std::vector<std::string> args;
    Env env;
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
  auto outcome = parse({"--port", "1", "--help"});
  ASSERT_TRUE(std::holds_alternative<SettingsHelp>(outcome));
  const std::string& text = std::get<SettingsHelp>(outcome).text;
  for (const char* word :
       {"--host", "--port", "--data-dir", "--web-dir", "--allowed-origins", "CORVEXA_HOST",
        "CORVEXA_PORT", "CORVEXA_DATA_DIR", "CORVEXA_WEB_DIR", "CORVEXA_ALLOWED_ORIGINS"}) {
    EXPECT_NE(text.find(word), std::string::npos) << word;
  }
}

TEST(Settings, UrlBracketsIpv6Hosts) {
  Settings s;
  EXPECT_EQ(s.url(43121), "http://127.0.0.1:43121");
  s.host = "::1";
  EXPECT_EQ(s.url(80), "http://[::1]:80");
}

}  // namespace
}  // namespace corvexa::server
