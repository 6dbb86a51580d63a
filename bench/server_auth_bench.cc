// Sign-in latency and authenticated reads on the real server over loopback:
//
//   BM_SignIn      POST /core/auth/login: one Argon2id verification (64 MiB,
//                  two passes) dominates, by design
//   BM_Refresh     POST /core/auth/refreshToken: signature, a digest lookup,
//                  two new tokens
//   BM_GetUser     GET /core/user with the bearer ID token: token check, user
//                  read, envelope; per client thread, each on its own
//                  keep-alive connection
//
// The server runs in this process with a fresh data directory, four worker
// threads and its access log discarded. Run with bench/run.sh, or
//   build/bench/server_auth_bench
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "corvexa/model/json/json.h"
#include "corvexa/server/app/server.h"

namespace {

using corvexa::server::Server;
using corvexa::server::ServerTuning;
using corvexa::server::Settings;

// The write callback for libcurl, which may deliver a body in several pieces, so each is appended.
// Returning anything other than the full length would make libcurl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// One keep-alive connection to the server.
class Client {
 public:
  // The handle is kept for the client's lifetime, which lets libcurl reuse the connection. It must
  // not be shared between threads, so each benchmark thread makes its own client.
  explicit Client(uint16_t port)
      : curl_(curl_easy_init()), base_("http://127.0.0.1:" + std::to_string(port)) {
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, collect);
    // Keeps libcurl from using signals, which do not go well with several threads.
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
  }
  ~Client() { curl_easy_cleanup(curl_); }

  // The status; the body in `body`.
  long request(const char* method, const std::string& path, const std::string& payload,
               curl_slist* headers, std::string& body) {
    body.clear();
    curl_easy_setopt(curl_, CURLOPT_URL, (base_ + path).c_str());
    curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, method);
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
    if (std::string(method) == "GET") {
      curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
    } else {
      // libcurl keeps only the pointer to the payload, so the text must stay alive until the
      // request has been performed; here the caller holds it.
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, payload.c_str());
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
    }
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body);
    // A failed transfer gives 0, which is no HTTP status, so a caller comparing with 200 catches
    // it as well.
    if (curl_easy_perform(curl_) != CURLE_OK) return 0;
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }

 private:
  CURL* curl_;
  std::string base_;
};

const char* kEmail = "bench@example.com";
const char* kPassword = "correct horse battery";

// The server and one signed-in account, made once for every benchmark.
struct Fixture {
  Fixture() {
    char pattern[] = "/tmp/corvexa-bench-XXXXXX";
    dir = mkdtemp(pattern);
    Settings settings;
    settings.port = 0;
    settings.dataDir = dir + "/data";
    settings.webDir = dir + "/web";
    // Sign-ins are measured back to back: the attempt limits stay out of it.
    settings.authAttemptsPerAddress = 1'000'000;
    settings.authAttemptsPerAccount = 1'000'000;
    ServerTuning tuning;
    tuning.http.workerThreads = 4;
    tuning.logSink = [](std::string_view) {};
    server = std::make_unique<Server>(settings, tuning);
    if (!server->open().isOk() || !server->start().isOk()) std::abort();

    curl_slist* json = curl_slist_append(nullptr, "Content-Type: application/json");
    Client client(server->port());
    std::string body;
    client.request("POST", "/dbconnections/signup",
                   std::string(R"({"client_id":"corvexa-web","email":")") + kEmail +
                       R"(","password":")" + kPassword +
                       R"(","connection":"Username-Password-Authentication"})",
                   json, body);
    if (client.request("POST", "/core/auth/login", loginBody(), json, body) != 200) std::abort();
    auto doc = corvexa::json::parse(body);
    const auto& data = doc.value()["data"];
    idToken = data["id_token"].GetString();
    refreshToken = data["refresh_token"].GetString();
    curl_slist_free_all(json);
  }
  ~Fixture() {
    server->stop();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  static std::string loginBody() {
    return std::string(R"({"username":")") + kEmail + R"(","password":")" + kPassword +
           R"(","application":"vantrel"})";
  }

  std::string dir;
  std::unique_ptr<Server> server;
  std::string idToken;
  std::string refreshToken;
};

Fixture& fixture() {
  // Created on the first call, in a way the language makes safe across threads, and destroyed at
  // program exit.
  static Fixture f;
  return f;
}

void BM_SignIn(benchmark::State& state) {
  Fixture& f = fixture();
  Client client(f.server->port());
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  headers = curl_slist_append(headers, "Authorization: Bearer false");
  std::string body;
  std::string payload = Fixture::loginBody();
  for (auto _ : state) {
    if (client.request("POST", "/core/auth/login", payload, headers, body) != 200) {
      state.SkipWithError("sign-in refused");
      break;
    }
  }
  curl_slist_free_all(headers);
}
// Real time is used because the work happens on the server's threads, which this thread's CPU time
// would leave out.
BENCHMARK(BM_SignIn)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Refresh(benchmark::State& state) {
  Fixture& f = fixture();
  Client client(f.server->port());
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  std::string body;
  // The same token is sent in each pass, so the benchmark relies on a refresh leaving it usable.
  std::string payload = R"({"refreshToken":")" + f.refreshToken + R"("})";
  for (auto _ : state) {
    if (client.request("POST", "/core/auth/refreshToken", payload, headers, body) != 200) {
      state.SkipWithError("refresh refused");
      break;
    }
  }
  curl_slist_free_all(headers);
}
BENCHMARK(BM_Refresh)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GetUser(benchmark::State& state) {
  Fixture& f = fixture();
  Client client(f.server->port());
  // curl_slist_append() copies the text, so the temporary string may go. With several threads each
  // runs this function and has its own client and header list.
  curl_slist* headers = curl_slist_append(nullptr, ("Authorization: Bearer " + f.idToken).c_str());
  std::string body;
  for (auto _ : state) {
    if (client.request("GET", "/core/user", "", headers, body) != 200) {
      state.SkipWithError("user read refused");
      break;
    }
  }
  // Gives reads per second; the library adds up the counts of the threads.
  state.SetItemsProcessed(state.iterations());
  curl_slist_free_all(headers);
}
// Run with one client thread and again with four, as many as the server has workers.
BENCHMARK(BM_GetUser)->Unit(benchmark::kMicrosecond)->UseRealTime()->Threads(1)->Threads(4);

}  // namespace

int main(int argc, char** argv) {
  // Must come before other libcurl use and before the server's threads exist.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fixture();  // the server and the account, before any timing
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
