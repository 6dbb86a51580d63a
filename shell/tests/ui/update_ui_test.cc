// Updates end to end: the real server publishes a release signed by Debian's
// minisign with the release script, the program's client shows the dialog,
// and the program downloads, verifies, installs and restarts.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "corvexa/shell/updater/minisign.h"
#include "ui_fixture.h"

namespace corvexa::shell::testing {
namespace {

// The new version, as a stand-in program: started by the restart, it records
// its arguments and ends. A few megabytes of comment make the download take
// many chunks, as a real program's would.
std::string newProgram(const std::string& marker) {
  // The script ends at "exit 0", so the shell never runs the padding line after it. That padding
  // is 4 << 20, or 4194304, bytes of "x" behind a "#". The marker path sits in single quotes, so
  // it must not hold a quote itself. The recorded version is always 0.1.13, whatever version the
  // script is published under.
  return "#!/bin/sh\necho \"0.1.13 $*\" > '" + marker + "'\nexit 0\n# " +
         std::string(4 << 20, 'x') + "\n";
}

// Small and different from newProgram, so comparing the installed file with this text shows
// whether an update touched it.
const char* kOldProgram = "#!/bin/sh\necho 0.1.12\n";

// Serves one file over HTTP/1.0 without a Content-Length, the way some
// release stores stream an artefact; the end of the body is the end of the
// connection.
class LengthlessFileServer {
 public:
  // The socket is bound and listening before the thread starts, so url() is valid, and a client
  // can connect, as soon as the constructor returns.
  explicit LengthlessFileServer(std::string body) : body_(std::move(body)) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still zero here, which lets the kernel choose a free port and keeps parallel
    // runs from colliding.
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd_, 4);
    socklen_t len = sizeof addr;
    // Reads back the port the kernel chose. It arrives in network byte order, hence ntohs below.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Clients are served one after another on this thread. It reads body_ and fd_ through this, so
    // the object must stay in place until the destructor has joined it.
    thread_ = std::thread([this] {
      while (!stop_) {
        int client = accept(fd_, nullptr, nullptr);
        if (client < 0) break;
        // The request is read once and not parsed: every path gets the same body.
        char request[4096];
        (void)!read(client, request, sizeof request);
        std::string head =
            "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: "
            "close\r\n\r\n";
        (void)!write(client, head.data(), head.size());
        (void)!write(client, body_.data(), body_.size());
        // With no length in the head, this close is what tells the client that the body is
        // complete.
        close(client);
      }
    });
  }
  ~LengthlessFileServer() {
    stop_ = true;
    // The thread is usually blocked in accept. On Linux, shutdown on a listening socket makes that
    // call return with an error, which ends the loop; without it the join below could wait
    // forever.
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/corvexa-shell"; }

 private:
  std::string body_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class UpdateTest : public ShellUiTest {
 protected:
  // Leaves each test with an old program installed, two key pairs and a running server whose
  // address is in origin. Nothing is published yet; a test calls publish before it starts the
  // host.
  void SetUp() override {
    std::filesystem::create_directories(dir / "installed");
    writeText(installed(), kOldProgram);
    // The relaunch test expects this mode on the file that replaces this one.
    chmod(installed().c_str(), 0755);
    // The host is configured with the public half of releaseKey alone, so whatever otherKey signs
    // must be refused.
    releaseKey = std::make_unique<MinisignKey>(dir, "release", MINISIGN_PROGRAM);
    otherKey = std::make_unique<MinisignKey>(dir, "other", MINISIGN_PROGRAM);

    server = std::make_unique<ShellProcess>(
        SERVER_PROGRAM,
        std::vector<std::string>{"--port", "0", "--host", "127.0.0.1", "--data-dir", dir / "server",
                                 "--web-dir", WEB_DIST, "--allowed-origins",
                                 "corvexa-app://localhost"},
        std::map<std::string, std::string>{});
    std::optional<std::string> ready = server->waitForLine("Corvexa server listening on ");
    ASSERT_TRUE(ready) << "the server did not start";
    origin = ready->substr(std::strlen("Corvexa server listening on "));
  }

  std::string installed() const { return dir / "installed/corvexa-shell"; }
  std::string marker() const { return dir / "relaunched"; }
  // Lies inside the server's --data-dir, so tests can alter a release on disk after the script has
  // published it.
  std::string releases() const { return dir / "server/releases"; }
  std::string manifestPath() const { return releases() + "/manifest.json"; }

  // Signs `program` with `key` through the release script and publishes it
  // with the given versions.
  nlohmann::json publish(const std::string& program, const MinisignKey& key,
                         const std::string& version, const std::string& minimum = "") {
    writeText(dir / "artefact", program);
    std::vector<std::string> args = {
        "/bin/bash",      SIGN_RELEASE_SCRIPT, "--secret-key", key.secretKeyFile,
        "--artefact",     dir / "artefact",    "--version",    version,
        "--releases-dir", releases(),          "--notes",      "Faster maps"};
    // Without a minimum the flag is left out altogether, which is the optional update; a minimum
    // equal to the new version makes it forced.
    if (!minimum.empty()) {
      args.push_back("--minimum-version");
      args.push_back(minimum);
    }
    EXPECT_EQ(run(args), 0) << "the release script failed";
    return nlohmann::json::parse(readText(manifestPath()));
  }

  void writeManifest(const nlohmann::json& manifest) { writeText(manifestPath(), manifest.dump()); }

  // Maps the manifest's url to the file on disk by its last segment:
  // "/core/releases/corvexa-shell" becomes "corvexa-shell" under releases(). For a url with no
  // slash, npos + 1 wraps to 0 and the whole url is used. Call it before the url is pointed
  // elsewhere.
  std::string publishedArtefact(const nlohmann::json& manifest) {
    std::string url = manifest["platforms"]["linux-x86_64"]["url"];
    return releases() + "/" + url.substr(url.rfind('/') + 1);
  }

  // Starts the program signed in: the update check runs where a session
  // leads, so unless an earlier start left a session in the storage, the
  // page makes an account on the server, stores its session and starts the
  // client again at "/".
  std::unique_ptr<ShellProcess> startUpdatingHost() {
    // The argument has no effect on the checks here; it is there to be found again in the marker
    // file after the restart.
    auto host = startHost({"--started-by-test"},
                          {{"serverOrigin", origin},
                           {"coreApiUrl", origin + "/core"},
                           {"updaterEndpoint", origin + "/core/app-versions/vantrel"},
                           {"updaterPublicKey", base64File(releaseKey->publicKeyFile)},
                           {"installedProgram", installed()}});
    // Taken before the script runs, because the reload it triggers may print its line before eval
    // returns. Counting afterwards could miss that load and wait for one more.
    size_t loads = host->countLines("LOADED ");
    // Dumping origin as JSON turns it into a quoted JavaScript string. Each field of the stored
    // session is itself JSON text inside the outer JSON, hence the nested stringify calls. The
    // redirect is put off with setTimeout so that the script can return its result before the page
    // goes away. The script returns false if a session was already stored.
    nlohmann::json signedUp =
        eval(*host, "const origin = " + nlohmann::json(origin).dump() + ";" + R"JS(
      await until(() => clientShown() && location.pathname !== '/');
      if (JSON.parse(localStorage.getItem('persist:session') || '{}').idToken) return false;
      const email = `update-${Date.now()}-${Math.random().toString(36).slice(2)}@example.com`;
      const password = 'update test password';
      const post = (path, body) => fetch(origin + path, {
        method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
      });
      const signUp = await post('/dbconnections/signup', {
        client_id: 'corvexa-web', email, password,
        connection: 'Username-Password-Authentication', user_metadata: { signup_source: 'vantrel' },
      });
      if (!signUp.ok) throw new Error('sign-up answered ' + signUp.status);
      const login = await post('/core/auth/login', { username: email, password, application: 'vantrel' });
      const tokens = (await login.json()).data;
      localStorage.setItem('persist:session', JSON.stringify({
        idToken: JSON.stringify(tokens.id_token),
        accessToken: JSON.stringify(tokens.access_token),
        refreshToken: JSON.stringify(tokens.refresh_token),
        refreshTokenObtained: String(Date.now()),
        loading: 'true',
        _persist: JSON.stringify({ version: 1, rehydrated: true }),
      }));
      setTimeout(() => location.replace('/'), 0);
      return true;
    )JS");
    // A false result means no reload was started, so waiting for another load would only run into
    // the timeout.
    if (signedUp == true) {
      EXPECT_TRUE(
          eventually([&] { return host->countLines("LOADED ") > loads; }, std::chrono::seconds(20)))
          << "the client did not start again signed in";
    }
    return host;
  }

  // The dialog as the user sees it.
  nlohmann::json dialog(ShellProcess& host) {
    // Buttons without text are filtered out so that tests can compare the exact list of labels;
    // the close control is reported separately as closable.
    return eval(host, R"JS(
      const box = await until(() => document.querySelector('.app-update'));
      return {
        title: box.querySelector('.app-update__title').textContent,
        buttons: [...box.querySelectorAll('button')].map((b) => b.textContent).filter(Boolean),
        closable: box.querySelector('.app-update__close') !== null,
      };
    )JS");
  }

  // Clicks "Update Now" and waits for the end of the download: the
  // downloaded screen or "Update failed".
  nlohmann::json runUpdate(ShellProcess& host) {
    // The observer is attached before the click because the bar may appear and vanish between two
    // polls; once seen, the flag stays true. The wait gets 30 seconds instead of the default 20 to
    // cover the download. The error is null when no error element is shown.
    return eval(host, R"JS(
      const box = await until(() => document.querySelector('.app-update'));
      window.sawProgressBar = false;
      new MutationObserver(() => {
        if (document.querySelector('.app-update [role="progressbar"]')) window.sawProgressBar = true;
      }).observe(box, { childList: true, subtree: true });
      [...box.querySelectorAll('button')].find((b) => b.textContent === 'Update Now').click();
      await until(() => box.textContent.includes('Update Completed!') ||
                        [...box.querySelectorAll('button')].some((b) => b.textContent === 'Update failed'), 30000);
      const error = box.querySelector('.app-update__error');
      return { completed: box.textContent.includes('Update Completed!'), error: error && error.textContent,
               progressBar: window.sawProgressBar };
    )JS");
  }

  std::unique_ptr<MinisignKey> releaseKey;
  std::unique_ptr<MinisignKey> otherKey;
  std::unique_ptr<ShellProcess> server;
  std::string origin;
};

TEST_F(UpdateTest, OptionalUpdateOffersNotNow) {
  publish(newProgram(marker()), *releaseKey, "0.1.13");
  auto host = startUpdatingHost();
  nlohmann::json shown = dialog(*host);
  EXPECT_EQ(shown["title"], "Update Available");
  EXPECT_EQ(shown["buttons"], nlohmann::json::array({"Not Now", "Update Now"}));
  EXPECT_EQ(shown["closable"], true);
  EXPECT_EQ(eval(*host, R"JS(
    [...document.querySelectorAll('.app-update button')].find((b) => b.textContent === 'Not Now').click();
    await until(() => !document.querySelector('.app-update'));
    return true;
  )JS"),
            true);
}

TEST_F(UpdateTest, ForcedUpdateCannotBeDismissed) {
  // Both spellings of the minimum must force the update. The second pass uses the same directory,
  // so it finds the stored session and skips the sign-up.
  for (const char* minimum : {"0.1.13", "v0.1.13"}) {
    publish(newProgram(marker()), *releaseKey, "0.1.13", minimum);
    auto host = startUpdatingHost();
    nlohmann::json shown = dialog(*host);
    EXPECT_EQ(shown["title"], "Update Required") << minimum;
    EXPECT_EQ(shown["buttons"], nlohmann::json::array({"Update Now"})) << minimum;
    EXPECT_EQ(shown["closable"], false) << minimum;
    // Tries the Escape key and a click on the backdrop, then gives a dismissal 200 ms to take
    // effect before checking that the dialog is still there.
    EXPECT_EQ(eval(*host, R"JS(
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
      document.querySelector('.app-update__backdrop').click();
      await new Promise((resolve) => setTimeout(resolve, 200));
      return document.querySelector('.app-update') !== null;
    )JS"),
              true)
        << minimum;
  }
}

TEST_F(UpdateTest, GoodSignatureInstallsAndRelaunchesIntoTheNewVersion) {
  std::string program = newProgram(marker());
  publish(program, *releaseKey, "0.1.13");
  auto host = startUpdatingHost();
  nlohmann::json result = runUpdate(*host);
  // Fatal, because the "Install & Relaunch" button clicked next belongs to the completed screen.
  ASSERT_EQ(result["completed"], true) << result.dump();
  EXPECT_EQ(result["progressBar"], true);
  eval(*host, R"JS(
    [...document.querySelectorAll('.app-update button')].find((b) => b.textContent === 'Install & Relaunch').click();
    return true;
  )JS");
  // Three seconds after the installation the program restarts into the new
  // version, which records its arguments and ends.
  EXPECT_EQ(host->waitExit(std::chrono::seconds(30)), 0);
  EXPECT_EQ(readText(installed()), program);
  // Proves that the installed file was really run, and that the restart passed on the original
  // arguments: "$*" expands to "--started-by-test".
  EXPECT_EQ(readText(marker()), "0.1.13 --started-by-test\n");
  struct stat st;
  ASSERT_EQ(stat(installed().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
}

// Each case starts from a correctly signed release and spoils one thing, so the exact error text
// shows which check stopped the update.
TEST_F(UpdateTest, BadSignaturesEndInUpdateFailedAndChangeNothing) {
  struct Case {
    const char* name;
    // May change files on disk, the manifest passed in, or both; the loop writes the manifest back
    // afterwards.
    std::function<void(nlohmann::json&)> spoil;
    const char* error;
  };
  Case cases[] = {
      {"changed byte",
       [&](nlohmann::json& m) {
         std::string path = publishedArtefact(m);
         std::string bytes = readText(path);
         // Flips the lowest bit of a byte in the padding, turning an "x" into a "y". The length
         // stays the same, so only the signature can reveal the change.
         bytes[bytes.size() / 2] ^= 1;
         writeText(path, bytes);
       },
       "signature verification failed"},
      {"another key",
       [&](nlohmann::json& m) { m = publish(newProgram(marker()), *otherKey, "0.1.13"); },
       "the signature was made with another key"},
      {"edited trusted comment",
       [&](nlohmann::json& m) {
         // A reference into the manifest, so the assignment at the end of this case changes m
         // itself.
         std::string& signature =
             m["platforms"]["linux-x86_64"]["signature"].get_ref<std::string&>();
         std::string file = *minisign::decodeBase64(signature);
         size_t at = file.find("version:0.1.13");
         // The text found is 14 characters long, 8 for "version:" and 6 for "0.1.13", and its
         // replacement has the same length. The artefact and its own signature are left alone;
         // minisign signs the trusted comment separately, and that second signature no longer
         // matches.
         file.replace(at, 14, "version:0.1.99");
         writeText(dir / "edited.minisig", file);
         signature = base64File(dir / "edited.minisig");
       },
       "the trusted comment does not match its signature"},
  };
  for (Case& c : cases) {
    // Publishing again in each pass replaces the artefact and manifest the previous case spoiled.
    nlohmann::json manifest = publish(newProgram(marker()), *releaseKey, "0.1.13");
    c.spoil(manifest);
    writeManifest(manifest);
    auto host = startUpdatingHost();
    nlohmann::json result = runUpdate(*host);
    EXPECT_EQ(result["completed"], false) << c.name;
    EXPECT_EQ(result["error"], c.error) << c.name;
    // Also guarantees that the next case starts with the old program in place.
    EXPECT_EQ(readText(installed()), kOldProgram) << c.name;
  }
}

TEST_F(UpdateTest, ArtefactWithoutALengthShowsNoBarAndCompletes) {
  std::string program = newProgram(marker());
  nlohmann::json manifest = publish(program, *releaseKey, "0.1.13");
  // Serves the very bytes that were signed, so moving the url does not break the signature.
  // Declared before host so that it is destroyed after it and stays up for the whole download.
  LengthlessFileServer store(readText(publishedArtefact(manifest)));
  manifest["platforms"]["linux-x86_64"]["url"] = store.url();
  writeManifest(manifest);
  auto host = startUpdatingHost();
  nlohmann::json result = runUpdate(*host);
  EXPECT_EQ(result["completed"], true) << result.dump();
  // Without a total size there is no proportion to show, so the bar must never have appeared, even
  // briefly.
  EXPECT_EQ(result["progressBar"], false);
}

TEST_F(UpdateTest, NoDialogWithoutANewerVersion) {
  publish(newProgram(marker()), *releaseKey, "0.1.12");
  auto host = startUpdatingHost();
  // An absent dialog cannot be waited for, so the page gets a second after the client is shown in
  // which a wrong dialog could appear.
  EXPECT_EQ(eval(*host, R"JS(
    await until(clientShown);
    await new Promise((resolve) => setTimeout(resolve, 1000));
    return document.querySelector('.app-update') === null;
  )JS"),
            true);
}

}  // namespace
}  // namespace corvexa::shell::testing
