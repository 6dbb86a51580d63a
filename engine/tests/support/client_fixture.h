// A client for tests: the engine over memory storage in virtual time, with a
// scripted transport and the service access installed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvexa/engine/http/scripted_transport.h"
#include "corvexa/engine/operations/client_services.h"
#include "corvexa/engine/store/engine.h"
#include "corvexa/model/encoding/base64url.h"

namespace corvexa::engine::testing {

inline constexpr int64_t kNowMs = 1700000000000;  // the fixture's start time
inline constexpr int64_t kNowSec = kNowMs / 1000;

// A JWT (unsigned) with `payload` as its claims.
inline std::string makeJwt(const std::string& payload) {
  return base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})") + "." + base64UrlEncode(payload) +
         ".sig";
}
// A JWT expiring at `exp` (seconds), with an optional marker claim.
inline std::string jwtExpiring(int64_t exp, const std::string& name = "t") {
  return makeJwt(R"({"exp":)" + std::to_string(exp) + R"(,"name":")" + name + R"("})");
}

inline json::Document parseJson(const std::string& text) {
  auto r = json::parse(text);
  EXPECT_TRUE(r.isOk()) << text;
  return r.isOk() ? std::move(r.value()) : json::Document();
}

inline ClientSettings testSettings() {
  ClientSettings s;
  s.coreApiUrl = "https://api.test/core";
  s.authDomain = "id.test";
  s.authClientId = "client-1";
  s.authAudience = "https://api.test/";
  s.origin = "https://app.test";
  return s;
}

// What an operation answered.
struct Outcome {
  bool finished = false;
  std::string result = "unset";      // JSON text
  std::vector<std::string> reports;  // "error: text", "success: text"
};

struct Client {
  explicit Client(ClientSettings settings = testSettings())
      : scheduler(kNowMs),
        engine(&storage, scheduler),
        transport(scheduler),
        access(engine, std::move(settings), transport) {
    access.api().console = [this](const std::string& line) { console.push_back(line); };
    engine.call("persistStore", "", nullptr);
    scheduler.runPending();
  }

  // Starts `operation`; the outcome fills in when it finishes.
  std::shared_ptr<Outcome> start(const std::string& operation, const std::string& args = "") {
    auto outcome = std::make_shared<Outcome>();
    engine.call(operation, args, [outcome](const std::string& text) {
      outcome->finished = true;
      auto doc = parseJson(text);
      outcome->result = json::stringify(*json::member(doc, "result"));
      for (const auto& r : json::member(doc, "reports")->GetArray()) {
        outcome->reports.push_back(json::getString(r, "type") + ": " +
                                   json::getString(r, "message"));
      }
    });
    return outcome;
  }
  // Runs `operation` to its end, answering requests through the responder.
  Outcome run(const std::string& operation, const std::string& args = "") {
    auto outcome = start(operation, args);
    scheduler.runPending();
    return *outcome;
  }

  // Signs the token holder in with a user token valid for an hour.
  void signIn() { access.api().auth.setUserToken(jwtExpiring(kNowSec + 3600, "user")); }

  std::string state(const std::string& slice) { return engine.select(slice, ""); }

  VirtualScheduler scheduler;
  MemoryStorage storage;
  Engine engine;
  ScriptedTransport transport;
  ClientServices access;
  std::vector<std::string> console;
};

// A responder answering by method and path (the part after the core API's
// base, or the identity provider's path), with status and body.
struct Route {
  std::string method;
  std::string urlSuffix;
  int status;
  std::string body;
};

inline ScriptedTransport::Responder routes(std::vector<Route> table) {
  return [table](const HttpRequest& r) -> std::optional<TransportResult> {
    for (const auto& route : table) {
      const std::string& url = r.url;
      std::string path = url.substr(0, url.find('?'));
      if (route.method == r.method && path.size() >= route.urlSuffix.size() &&
          path.compare(path.size() - route.urlSuffix.size(), route.urlSuffix.size(),
                       route.urlSuffix) == 0) {
        if (route.status == 0) return ScriptedTransport::noResponse();
        return ScriptedTransport::response(route.status, route.body);
      }
    }
    return ScriptedTransport::response(404, R"({"msg":["no route"],"err":true,"data":null})");
  };
}

inline std::string envelope(const std::string& data, bool err = false) {
  return std::string(R"({"msg":[],"err":)") + (err ? "true" : "false") + R"(,"data":)" + data + "}";
}

}  // namespace corvexa::engine::testing
