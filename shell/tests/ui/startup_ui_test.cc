/*
 * Drives the test host through its start, and checks what the client page sees and what the host
 * lets it do. Most checks run a script in the page with `eval` and compare its JSON result; others
 * wait for the LOADED and OPENED lines the host prints. Scripts first wait until the client is
 * shown where they depend on it, since a signed-out start redirects to `/auth` on its own. The
 * last tests cover what survives a restart and how a failed start ends.
 */
#include <filesystem>

#include "ui_fixture.h"

namespace corvexa::shell::testing {
namespace {

class StartupTest : public ShellUiTest {};

TEST_F(StartupTest, ShowsTheClientAndAnswersTheBridge) {
  auto host = startHost();
  // Nobody is signed in, so the start goes on to sign-in.
  nlohmann::json page = eval(*host, R"JS(
    await until(() => clientShown() && location.pathname !== '/');
    return {
      title: document.title,
      path: location.pathname,
      shell: window.__CORVEXA_SHELL__,
      version: await invoke('get_app_version'),
      handlerInPageWorld: Boolean(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.corvexa),
    };
  )JS");
  EXPECT_EQ(page["title"], "Corvexa");
  EXPECT_EQ(page["path"], "/auth");
  EXPECT_EQ(page["shell"], true);
  // Tied to the build's version, like the check in request_policy_test.cc.
  EXPECT_EQ(page["version"], "0.1.12");
  EXPECT_EQ(page["handlerInPageWorld"], false) << "only the isolated relay may reach the handler";
}

TEST_F(StartupTest, RefusesCommandsItDoesNotOffer) {
  auto host = startHost();
  // Three kinds of refusal: a plain command that does not exist is "not found", a plugin command
  // outside the permitted set is "not allowed", and `open_url` is offered but turns down the
  // scheme of its argument.
  struct Case {
    const char* command;
    nlohmann::json args;
    const char* error;
  } cases[] = {
      {"get_app_versions", nlohmann::json::object(), "command get_app_versions not found"},
      {"plugin:fs|read_text_file",
       {{"path", "/etc/passwd"}},
       "plugin:fs|read_text_file not allowed"},
      {"plugin:dialog|open", nlohmann::json::object(), "plugin:dialog|open not allowed"},
      {"plugin:opener|open_url",
       {{"url", "file:///etc/passwd"}},
       "only http, https and mailto addresses can be opened"},
      {"plugin:opener|open_url",
       {{"url", "smb://host/share"}},
       "only http, https and mailto addresses can be opened"},
  };
  for (const Case& c : cases) {
    // Name and arguments are inserted as JSON, which is also valid JavaScript, giving for instance
    // `invoke("plugin:dialog|open", {})`. `outcome` reports a refusal as a value, so `eval` does
    // not throw.
    nlohmann::json result =
        eval(*host, "return await outcome(invoke(" + nlohmann::json(c.command).dump() + ", " +
                        c.args.dump() + "));");
    EXPECT_EQ(result["ok"], false) << c.command;
    // Looks for the text anywhere in the message, so wording around it may differ.
    EXPECT_NE(result["error"].get<std::string>().find(c.error), std::string::npos) << result.dump();
  }
}

TEST_F(StartupTest, ServesFilesWithTheirTypesAndPagesWithThePolicy) {
  auto host = startHost();
  // Takes the path of the first `.js` script on the page, then searches that script's text for the
  // WebAssembly file it names. Without such a name `wasm` is null, which the ASSERT below reports.
  nlohmann::json r = eval(*host, R"JS(
    await until(clientShown);
    const head = async (path) => {
      const response = await fetch(path);
      return { status: response.status, type: response.headers.get('content-type'),
               policy: response.headers.get('content-security-policy') };
    };
    const script = [...document.scripts].map((s) => new URL(s.src, location.href).pathname).find((p) => p.endsWith('.js'));
    // The client shows only once its engine runs, so the WebAssembly named
    // in the bundle was compiled under the policy.
    const named = (await (await fetch(script)).text()).match(/assets\/[A-Za-z0-9_.-]+\.wasm/);
    const wasm = named && '/' + named[0];
    return { root: await head('/'), route: await head('/connection-lost'), wasm: wasm && await head(wasm),
             script: await head(script), missingAsset: await head('/assets/none.js') };
  )JS");
  // The conversion throws if the header was absent, so a missing policy fails the test here.
  std::string policy = r["root"]["policy"];
  // Only fixed parts of the policy are compared; the exact whole is checked in
  // request_policy_test.cc with a set configuration.
  EXPECT_EQ(policy.rfind("default-src 'self'; style-src 'self' 'unsafe-inline'", 0), 0u) << policy;
  EXPECT_NE(policy.find("script-src 'self' 'wasm-unsafe-eval' "), std::string::npos) << policy;
  EXPECT_NE(policy.find("; worker-src 'self' blob:"), std::string::npos) << policy;
  EXPECT_EQ(r["root"]["type"], "text/html; charset=utf-8");
  // A route inside the client is answered like the root, with status 200 and the same policy.
  EXPECT_EQ(r["route"]["policy"], policy);
  EXPECT_EQ(r["route"]["status"], 200);
  ASSERT_TRUE(r["wasm"].is_object()) << "the engine's WebAssembly was not loaded: " << r.dump();
  EXPECT_EQ(r["wasm"]["type"], "application/wasm");
  // The policy goes with pages; the WebAssembly file is sent without it.
  EXPECT_TRUE(r["wasm"]["policy"].is_null());
  EXPECT_EQ(r["script"]["type"], "text/javascript; charset=utf-8");
  // A missing asset gets an HTML answer and not a script type.
  EXPECT_EQ(r["missingAsset"]["type"], "text/html; charset=utf-8");
}

// A link or a script that would take the whole window to another site opens
// that site in the user's browser; the window stays on the client.
TEST_F(StartupTest, NavigationsAwayFromTheClientOpenOutside) {
  auto host = startHost();
  // Waits for `/auth` so that the client's own redirect cannot mix with the navigation under test.
  eval(*host, R"JS(
    await until(() => clientShown() && location.pathname === '/auth');
    const link = document.createElement('a');
    link.href = 'https://example.invalid/from-a-link';
    document.body.appendChild(link);
    link.click();
    return true;
  )JS");
  // The test host prints the address in place of opening a browser.
  ASSERT_TRUE(host->waitForLine("OPENED https://example.invalid/from-a-link"));
  // The timer lets the script return its answer before the navigation starts.
  eval(*host, R"JS(
    setTimeout(() => { location.href = 'https://example.invalid/from-a-script'; }, 0);
    return true;
  )JS");
  ASSERT_TRUE(host->waitForLine("OPENED https://example.invalid/from-a-script"));
  eval(*host, R"JS(
    setTimeout(() => { location.href = 'file:///etc/passwd'; }, 0);
    return true;
  )JS");
  // A refused address prints nothing to wait for, so the test pauses 300 ms and then checks that
  // the page has not moved.
  nlohmann::json page = eval(*host, R"JS(
    await new Promise((done) => setTimeout(done, 300));
    return { origin: location.origin, path: location.pathname, shown: clientShown() };
  )JS");
  EXPECT_EQ(page["origin"], "corvexa-app://localhost");
  EXPECT_EQ(page["path"], "/auth");
  EXPECT_EQ(page["shown"], true);
  // Refused must also mean not passed on to an outside program.
  EXPECT_EQ(host->countLines("OPENED file:"), 0u);
}

TEST_F(StartupTest, ReloadAtAClientRouteShowsThatRoute) {
  auto host = startHost();
  // The start of a signed-out client ends at sign-in; moving before it got
  // there would let that redirect overtake the move.
  eval(*host, R"JS(
    await until(() => clientShown() && location.pathname === '/auth');
    history.pushState(null, '', '/auth/reset-password?view=grid');
    setTimeout(() => location.reload(), 0);
    return true;
  )JS");
  // The first LOADED line belongs to the start and the second to the reload; `pushState` changes
  // the address without loading.
  ASSERT_TRUE(
      eventually([&] { return host->countLines("LOADED ") >= 2; }, std::chrono::seconds(20)));
  // The Email field shows that the route was really drawn, as the address alone could be right
  // over an empty page.
  nlohmann::json page = eval(*host, R"JS(
    await until(() => clientShown() && document.querySelector('input[placeholder="Email"]'));
    return location.pathname + location.search;
  )JS");
  EXPECT_EQ(page, "/auth/reset-password?view=grid");
}

TEST_F(StartupTest, LocalStorageOutlivesARestart) {
  {
    auto host = startHost();
    eval(*host,
         "await until(clientShown); localStorage.setItem('shell-test', 'kept'); return true;");
    // The first host must have ended in order before the next one starts, so the value has to come
    // from storage and not from a living process.
    EXPECT_EQ(host->terminate(), 0);
  }
  auto host = startHost();
  EXPECT_EQ(eval(*host, "return localStorage.getItem('shell-test');"), "kept");
}

TEST_F(StartupTest, StopsWithStatus101WhenItCannotStart) {
  // Each case spoils one thing: a configuration field, or the two display variables, whose empty
  // values make `ShellProcess` unset them.
  struct Case {
    const char* name;
    nlohmann::json config;
    std::map<std::string, std::string> env;
  } cases[] = {
      {"the context cannot be built", {{"updaterPublicKey", "bm90IGEga2V5"}}, {}},
      {"no display to run on",
       nlohmann::json::object(),
       {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> env = environment(writeConfig(c.config));
    env.insert(c.env.begin(), c.env.end());
    // Assignment lets the case's value win over one already set by `environment`; `insert` leaves
    // existing names as they are.
    for (const auto& [k, v] : c.env) env[k] = v;
    ShellProcess host(TESTHOST_PROGRAM, {}, env);
    // 101 differs from 127 for a program that could not be executed and from -1 for one killed by
    // a signal, so those cannot pass for this failure.
    EXPECT_EQ(host.waitExit(std::chrono::seconds(20)), 101) << c.name;
    // A start that failed must leave no socket file behind.
    EXPECT_FALSE(std::filesystem::exists(socketPath())) << c.name;
  }
}

}  // namespace
}  // namespace corvexa::shell::testing
