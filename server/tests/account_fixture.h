// The real server on loopback with a clock the test moves, and helpers that
// make accounts, sign in and call the core API as a signed-in user.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <sstream>

#include "corvexa/model/encoding/base64url.h"
#include "corvexa/model/json/json.h"
#include "corvexa/server/app/app_context.h"
#include "corvexa/server/auth/token_signer.h"
#include "corvexa/server/identity/web_form.h"
#include "test_http_client.h"
#include "test_server.h"

namespace corvexa::server::testing {

inline constexpr const char* kClientId = "corvexa-web";
inline constexpr const char* kPassword = "correct horse";

// The user id is taken from the claims of the ID token, not from the answer's body.
struct SignedIn {
  std::string idToken;
  std::string accessToken;
  std::string refreshToken;
  std::string userId;
};

// Bad JSON marks the test as failed but doesn't stop it; the caller goes on with a null document.
inline json::Document parseJson(const std::string& text) {
  auto doc = json::parse(text);
  EXPECT_TRUE(doc.isOk()) << text;
  return doc.isOk() ? std::move(doc.value()) : json::Document();
}

// The claims of a token, unchecked.
inline json::Document claimsOf(const std::string& token) {
  size_t a = token.find('.');
  size_t b = token.find('.', a + 1);
  // Takes the part between the first two dots: for "aa.bb.cc" the dots are at 2 and 5, giving
  // substr(3, 2). A part that can't be decoded becomes a JSON null.
  auto payload = base64UrlDecode(token.substr(a + 1, b - a - 1));
  return parseJson(payload.value_or("null"));
}

// The writer escapes names and values, so a password with quotes needs no care. Every value is
// written as a string.
inline std::string jsonBody(std::initializer_list<std::pair<const char*, std::string>> fields) {
  json::Writer w;
  w.StartObject();
  for (const auto& [name, value] : fields) {
    w.Key(name);
    w.String(value);
  }
  w.EndObject();
  return w.str();
}

class AccountFixture : public ::testing::Test {
 protected:
  // A server with `configure` applied to its settings.
  explicit AccountFixture(std::function<void(Settings&)> configure = nullptr) {
    restart(std::move(configure));
  }

  // A fresh server (and data directory) with `configure` applied and the
  // extra `routes` added.
  void restart(std::function<void(Settings&)> configure = nullptr,
               std::function<void(Router&)> routes = nullptr) {
    // The client goes before the server it talks to, and the old server is gone before the new one
    // starts.
    client_.reset();
    server_.reset();
    // The clock reads the offset at each call, so advance takes effect on the running server. The
    // offset isn't reset here: time moved before a restart stays moved.
    server_ = std::make_unique<TestServer>(
        [this](ServerTuning& t) { t.clock = [this] { return systemNowMs() + offsetMs_.load(); }; },
        std::move(routes), std::move(configure));
    client_ = std::make_unique<HttpClient>(server_->port());
  }

  // Moves the server's clock forward.
  void advance(int64_t seconds) { offsetMs_ += seconds * 1000; }

  // Built at each call, because a restart may bring another port.
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(server_->port()); }
  HttpClient& client() { return *client_; }

  HttpResult postJson(const std::string& path, const std::string& body,
                      std::vector<std::string> headers = {}) {
    headers.push_back("Content-Type: application/json");
    return client_->request("POST", path, body, headers);
  }

  // Returns the answer unchecked so that tests can look at refusals too. json::quote adds the
  // quotes around address and password, which is why the raw text has none there.
  HttpResult signUp(const std::string& email, const std::string& password = kPassword) {
    return postJson("/dbconnections/signup",
                    R"({"client_id":")" + std::string(kClientId) + R"(","email":)" +
                        json::quote(email) + R"(,"password":)" + json::quote(password) +
                        R"(,"connection":"Username-Password-Authentication",)"
                        R"("user_metadata":{"signup_source":"vantrel"}})");
  }

  HttpResult login(const std::string& email, const std::string& password = kPassword) {
    return postJson(
        "/core/auth/login",
        jsonBody({{"username", email}, {"password", password}, {"application", "vantrel"}}),
        {"Authorization: Bearer false"});
  }

  static SignedIn tokensOf(const HttpResult& r) {
    SignedIn s;
    auto doc = parseJson(r.body);
    const json::Value* data = json::member(doc, "data");
    // An answer without "data", such as a refused login, gives a SignedIn with empty strings.
    if (!data) return s;
    s.idToken = json::getString(*data, "id_token");
    s.accessToken = json::getString(*data, "access_token");
    s.refreshToken = json::getString(*data, "refresh_token");
    auto claims = claimsOf(s.idToken);
    for (auto it = claims.MemberBegin(); it != claims.MemberEnd(); ++it) {
      std::string name = it->name.GetString();
      // The claim is found by its 11-character ending, whatever comes before it: "ns/users/uuid"
      // matches, while "/users/uuid" alone does not, as the name must be longer than 11.
      if (name.size() > 11 && name.compare(name.size() - 11, 11, "/users/uuid") == 0) {
        s.userId = it->value.GetString();
      }
    }
    return s;
  }

  // Signs up (when needed) and signs in.
  SignedIn account(const std::string& email = "ann@example.com") {
    // The answer is ignored on purpose: for an address that already has an account, only the login
    // below matters. That login uses kPassword, so an account made with another password fails the
    // check.
    signUp(email);
    auto r = login(email);
    EXPECT_EQ(r.status, 200) << r.body;
    return tokensOf(r);
  }

  HttpResult call(const std::string& method, const std::string& path, const std::string& token,
                  const std::string& body = "") {
    std::vector<std::string> headers = {"Authorization: Bearer " + token};
    if (!body.empty()) headers.push_back("Content-Type: application/json");
    return client_->request(method, path, body, headers);
  }

  // The `data` of an envelope answer.
  static json::Document dataOf(const HttpResult& r) {
    auto doc = parseJson(r.body);
    json::Document data;
    // A deep copy into the allocator of the result is needed, because doc and its memory end with
    // this function. Without a "data" member the result stays null.
    if (const json::Value* d = json::member(doc, "data")) data.CopyFrom(*d, data.GetAllocator());
    return data;
  }

  // The mails in the outbox, oldest first.
  std::vector<std::string> outbox() const {
    std::vector<std::filesystem::path> files;
    // Throws when the outbox directory doesn't exist.
    for (const auto& entry : std::filesystem::directory_iterator(server_->dataDir() / "outbox")) {
      files.push_back(entry.path());
    }
    // Directory iteration has no defined order. Sorting by path gives oldest first as long as the
    // file names sort by time.
    std::sort(files.begin(), files.end());
    std::vector<std::string> mails;
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      mails.push_back(text.str());
    }
    return mails;
  }

  // A token signed with this server's own key: for tokens the server would
  // never issue (expired, another kind, another audience).
  std::string signWithServerKey(const std::string& typ, const std::string& payload) const {
    // The key is read from the current server's data directory at each call, so it follows a
    // restart. Reading with >> stops at white space, which keeps a line end out of the text to
    // decode.
    std::ifstream in(server_->dataDir() / "jwt.key");
    std::string text;
    in >> text;
    TokenSigner signer(base64UrlDecode(text).value_or(""));
    return signer.sign(typ, payload);
  }

  // Declared before the server, so it is destroyed after it: the server's clock reads this value
  // for as long as the server lives. It is atomic because a test may move it while the server
  // reads it.
  std::atomic<int64_t> offsetMs_{0};
  std::unique_ptr<TestServer> server_;
  std::unique_ptr<HttpClient> client_;
};

}  // namespace corvexa::server::testing
