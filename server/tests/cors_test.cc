/*
 * Checks how the CORS policy answers browsers, by building requests in memory and reading the
 * response headers back, with no server running. A table of origins goes through preflight for
 * OPTIONS and through decorate for the other methods, and both must obey the same allow list. The
 * later tests look at what a preflight offers and at a Vary field set before the policy runs.
 */
#include "corvexa/server/http/cors.h"

#include <gtest/gtest.h>

namespace corvexa::server {
namespace {

// A null origin leaves the Origin field out, which is a different case from the literal text
// "null" that the table also tries.
Request from(const char* method, const char* origin) {
  Request r;
  r.method = method;
  r.target = "/core/user";
  if (origin) r.headers.add("Origin", origin);
  if (std::string(method) == "OPTIONS") r.headers.add("Access-Control-Request-Method", "POST");
  return r;
}

TEST(CorsPolicy, EchoesOnlyAllowListedOrigins) {
  CorsPolicy cors({"http://localhost:4200", "app://corvexa"});
  struct Case {
    const char* method;
    const char* origin;
    const char* allowOrigin;  // null: the field must be absent
  } cases[] = {
      {"OPTIONS", "http://localhost:4200", "http://localhost:4200"},
      {"OPTIONS", "app://corvexa", "app://corvexa"},
      {"OPTIONS", "http://evil.example", nullptr},
      {"OPTIONS", "http://localhost:4200.evil.example", nullptr},
      {"OPTIONS", "null", nullptr},
      {"OPTIONS", nullptr, nullptr},
      {"GET", "http://localhost:4200", "http://localhost:4200"},
      {"GET", "http://LOCALHOST:4200", nullptr},
      {"POST", "http://evil.example", nullptr},
  };
  for (const auto& c : cases) {
    Request request = from(c.method, c.origin);
    Response response;
    // preflight returns a whole response, while decorate adds fields to one that already exists.
    if (request.method == "OPTIONS") {
      response = cors.preflight(request);
      EXPECT_EQ(response.status, 204);
    } else {
      cors.decorate(request, response);
    }
    auto allow = response.headers.get("Access-Control-Allow-Origin");
    if (c.allowOrigin) {
      EXPECT_EQ(allow, std::optional<std::string_view>(c.allowOrigin))
          << c.method << " " << c.origin;
    } else {
      EXPECT_EQ(allow, std::nullopt) << c.method << " " << (c.origin ? c.origin : "(none)");
    }
    // Vary is expected for refused and missing origins too: a cache that stored such an answer
    // without it could hand it to an allowed origin.
    EXPECT_EQ(response.headers.get("Vary"), std::optional<std::string_view>("Origin"));
    EXPECT_EQ(response.headers.get("Access-Control-Allow-Credentials"), std::nullopt);
  }
}

TEST(CorsPolicy, PreflightNamesTheClientsMethodsAndHeaders) {
  CorsPolicy cors({"http://localhost:4200"});
  Response r = cors.preflight(from("OPTIONS", "http://localhost:4200"));
  EXPECT_EQ(r.headers.get("Access-Control-Allow-Methods"),
            std::optional<std::string_view>("GET, POST, PUT, PATCH, DELETE, OPTIONS"));
  std::string headers(r.headers.get("Access-Control-Allow-Headers").value_or(""));
  for (const char* h : {"Authorization", "X-Zelph-KB-Token", "Content-Type", "sentry-trace",
                        "baggage", "Auth0-Client"}) {
    EXPECT_NE(headers.find(h), std::string::npos) << h;
  }
}

TEST(CorsPolicy, KeepsAnExistingVary) {
  // An empty list allows no origin, yet Vary must still be extended.
  CorsPolicy cors({});
  Response r;
  r.headers.set("Vary", "Accept-Encoding");
  cors.decorate(from("GET", "http://x.example"), r);
  EXPECT_EQ(r.headers.get("Vary"), std::optional<std::string_view>("Accept-Encoding, Origin"));
}

}  // namespace
}  // namespace corvexa::server
