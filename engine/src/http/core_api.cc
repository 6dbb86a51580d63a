/*
 * Sends JSON and form requests to the core service and turns the transport's answer into an
 * ApiResult for the caller's callback. The verb methods lead into request(), which builds the
 * headers, lets checkToken() replace an expired bearer token, sends under a time limit and ends in
 * settle(). Failures from there go to the registry, the console and then the caller, while
 * getDocument() skips the token step and tells its caller alone. The context is captured by
 * reference across these steps, so it must outlive the pending requests.
 */
#include "corvexa/engine/http/core_api.h"

#include <memory>

#include "corvexa/engine/http/request_sender.h"
#include "corvexa/engine/http/url.h"
#include "corvexa/model/encoding/jwt.h"

namespace corvexa::engine {
namespace {

// Answers from this size on are parsed in place rather than copied string by
// string; smaller ones keep their text for the failure record when they are
// not JSON.
constexpr size_t kInsituBytes = 64 * 1024;

constexpr const char* kNoResponseDiagnostic =
    "attempted to make request but failed on client-side. No response was received.";

// What a failure needs to know about its request.
struct RequestInfo {
  std::string method;
  std::string path;
  std::string query;
};

// The headers are a list of pairs, so a name that occurs twice is written as two equal keys.
void writeHeaders(json::Writer& w, const HttpHeaders& headers) {
  w.StartObject();
  for (const auto& [name, value] : headers) {
    w.Key(name);
    w.String(value);
  }
  w.EndObject();
}

// Registry first, then the console, then the caller.
void fail(ApiContext& context, HttpFailure failure, const ApiCallback& done) {
  context.errors.error(failure);
  if (failure.response) {
    json::Writer w;
    w.StartObject();
    w.Key("data");
    // dataJson is already serialized, so it goes in raw; an empty one would leave the key without
    // a value, hence the null.
    w.raw(failure.response->dataJson.empty() ? "null" : failure.response->dataJson);
    w.Key("status");
    w.Int(failure.response->status);
    w.Key("headers");
    writeHeaders(w, failure.response->headers);
    w.Key("method");
    w.String(failure.method);
    w.Key("path");
    w.String(failure.path);
    w.Key("query");
    w.String(failure.query);
    w.EndObject();
    context.console("[core-api] " + w.str());
  } else if (failure.code == kErrNetwork || failure.code == kErrTimeout) {
    context.console(std::string("[core-api] ") + kNoResponseDiagnostic);
  } else {
    context.console("[core-api] " + failure.message);
  }
  ApiResult result;
  // The failure is moved only now, after the registry and the console have read it.
  result.failure = std::move(failure);
  done(std::move(result));
}

// Fills in the request's side only. The response stays unset unless settle() adds one, and fail()
// chooses its console line by that.
HttpFailure failureFor(const RequestInfo& info, std::string message, std::string code) {
  HttpFailure f;
  f.message = std::move(message);
  f.code = std::move(code);
  f.method = info.method;
  f.path = info.path;
  f.query = info.query;
  return f;
}

// Answers the caller with a failure that nobody else hears of.
void failQuietly(HttpFailure failure, const ApiCallback& done) {
  ApiResult result;
  result.failure = std::move(failure);
  done(std::move(result));
}

// Turns the transport's answer into the caller's result. Failures go through
// the registry and the console unless `quiet`.
void settle(ApiContext& context, const RequestInfo& info, TransportResult result,
            const ApiCallback& done, bool quiet = false) {
  // Capturing by reference is enough, since failWith is called only before settle() returns.
  auto failWith = [&context, &done, quiet](HttpFailure f) {
    if (quiet) return failQuietly(std::move(f), done);
    fail(context, std::move(f), done);
  };
  if (result.kind == TransportResult::Kind::kNoResponse) {
    failWith(failureFor(info, "Network Error", kErrNetwork));
    return;
  }
  if (result.kind == TransportResult::Kind::kTimeout) {
    failWith(failureFor(info, result.message, kErrTimeout));
    return;
  }
  HttpResponse& response = result.response;
  json::Document body;  // null for an empty body
  bool parsed = true;
  // Redirect codes such as 304 are outside this range and end as failures.
  bool success = response.status >= 200 && response.status < 300;
  // Failed answers of any size take the copying parse below, because the in-place parse overwrites
  // text that their failure record may have to quote.
  if (success && response.body.size() >= kInsituBytes) {
    // A large answer is parsed in place: its strings stay in its own text.
    auto text = std::make_shared<std::string>(std::move(response.body));
    auto doc = json::parseInsitu(*text);
    if (doc.isOk()) {
      ApiResult ok;
      ok.response.emplace();
      ok.response->status = response.status;
      ok.response->headers = std::move(response.headers);
      ok.response->body = std::move(doc.value());
      // The body's strings point into this buffer, so the result carries it along; whoever keeps
      // the body must keep the text too.
      ok.response->text = std::move(text);
      done(std::move(ok));
      return;
    }
    parsed = false;  // the text was rewritten by the parse: not quoted below
  } else if (!response.body.empty()) {
    auto doc = json::parse(response.body);
    if (doc.isOk()) {
      body = std::move(doc.value());
    } else {
      parsed = false;
    }
  }
  // An empty 2xx answer counts as parsed and succeeds with a null body.
  if (success && parsed) {
    ApiResult ok;
    ok.response.emplace();
    ok.response->status = response.status;
    ok.response->headers = std::move(response.headers);
    ok.response->body = std::move(body);
    done(std::move(ok));
    return;
  }
  HttpFailure f;
  if (success) {
    f = failureFor(info, "The response is not JSON", kErrBadResponse);
  } else {
    // For example, 404 gives kErrBadRequest, while 302 and 503 both give kErrBadResponse.
    f = failureFor(
        info, "Request failed with status code " + std::to_string(response.status),
        response.status >= 400 && response.status < 500 ? kErrBadRequest : kErrBadResponse);
  }
  f.status = response.status;
  f.response.emplace();
  f.response->status = response.status;
  f.response->headers = std::move(response.headers);
  // Both branches give valid JSON, which fail() relies on when it writes this raw: a parsed body
  // is serialized again, an empty one becomes null, and other text becomes a JSON string.
  f.response->dataJson = parsed ? json::stringify(body) : json::quote(response.body);
  failWith(std::move(f));
}

// Steps 4 of the token check: refresh straight through the transport.
void refreshThenSend(ApiContext& context, HttpRequest request,
                     std::function<void(HttpRequest)> go) {
  // Going through request() would run checkToken() on the expired token again and start another
  // refresh from inside this one.
  HttpRequest refresh;
  refresh.method = "POST";
  refresh.url = joinUrl(context.settings.coreApiUrl, "/auth/refreshToken");
  refresh.headers = {{"Content-Type", "application/json"}};
  json::Writer w;
  w.StartObject();
  w.Key("refreshToken");
  // checkToken() comes here only when a refresh token is present, which this dereference needs.
  w.String(*context.auth.refreshToken());
  w.EndObject();
  refresh.body = w.str();
  refresh.timeoutMs = ApiContext::kRequestTimeoutMs;
  // The waiting request is parked on the heap, so the callback shares it and can move it out once
  // the refresh has ended.
  auto pending = std::make_shared<HttpRequest>(std::move(request));
  sendWithTimeLimit(
      context, std::move(refresh), {}, [&context, pending, go](TransportResult result) {
        // The body is read whatever the status; only a reply that is not an
        // error and carries both new tokens replaces anything.
        if (result.kind == TransportResult::Kind::kResponse) {
          auto body = json::parse(result.response.body);
          if (body.isOk() && !json::getBool(body.value(), "err")) {
            const json::Value* data = json::member(body.value(), "data");
            std::string idToken = data ? json::getString(*data, "id_token") : std::string();
            const json::Value* access = data ? json::member(*data, "access_token") : nullptr;
            // The id token has to decode before either token is stored, so a half-usable reply
            // changes nothing. setUserToken() then decodes the same text again, which is why its
            // status is not looked at.
            if (access && access->IsString() && jwt::decodePayload(idToken).isOk()) {
              context.auth.setAccessToken(
                  std::string(access->GetString(), access->GetStringLength()));
              context.auth.setUserToken(idToken);
              setHeader(pending->headers, "Authorization", "Bearer " + idToken);
            }
          }
        }
        // The request goes on in every case. After a failed refresh it leaves with its old header,
        // and the server's answer decides.
        go(std::move(*pending));
      });
}

// The token check run before every request that carries Authorization.
void checkToken(ApiContext& context, HttpRequest request, std::function<void(HttpRequest)> go) {
  auto header = findHeader(request.headers, "Authorization");
  // A request without the header passes unchanged, and so does one whose token cannot be decoded
  // or carries no expiry.
  if (!header) return go(std::move(request));
  std::string token = header->rfind("Bearer ", 0) == 0 ? header->substr(7) : *header;
  auto payload = jwt::decodePayload(token);
  if (!payload.isOk()) return go(std::move(request));
  // The scheduler counts milliseconds and the token's expiry seconds, so a clock of 5500 is
  // compared as 5.5.
  const double now = static_cast<double>(context.scheduler.now()) / 1000.0;
  auto exp = jwt::expiry(payload.value());
  // A token that expires exactly now still passes here, while the session's token below must
  // expire strictly later.
  if (!exp || *exp >= now) return go(std::move(request));
  auto holderExp = jwt::expiry(context.auth.userData());
  // The session may hold a newer token than the one this request was built with, for example after
  // an earlier refresh. Using it saves a round trip.
  if (holderExp && *holderExp > now && context.auth.userToken()) {
    setHeader(request.headers, "Authorization", "Bearer " + *context.auth.userToken());
    return go(std::move(request));
  }
  // With no refresh token either, the request leaves with the expired one.
  if (context.auth.refreshToken())
    return refreshThenSend(context, std::move(request), std::move(go));
  go(std::move(request));
}

}  // namespace

bool ApiResponse::err() const { return json::getBool(body, "err"); }

// Gives a reference into the body, valid only as long as this response is. The shared static null
// stands in for a missing member, so no temporary is returned by reference.
const json::Value& ApiResponse::data() const {
  static const json::Value kNull;
  const json::Value* d = json::member(body, "data");
  return d ? *d : kNull;
}

// A missing member and an explicit null count the same.
bool ApiResponse::hasData() const { return !data().IsNull(); }

// A missing token still gives a header value, the text "Bearer false".
std::string bearer(const std::optional<std::string>& token) {
  return "Bearer " + (token ? *token : std::string("false"));
}

// Both tokens are fixed for the life of this object. A refresh changes context.auth and the
// request under way but not userToken_, so a later call starts with the old token again and relies
// on checkToken() to swap in the session's.
CoreApi::CoreApi(ApiContext& context, std::optional<std::string> userToken,
                 std::optional<std::string> kbToken)
    : context_(&context), userToken_(std::move(userToken)), kbToken_(std::move(kbToken)) {}

void CoreApi::get(const std::string& path, const json::Value& query, ApiCallback done) {
  request("GET", path, &query, nullptr, std::nullopt, {}, {}, std::move(done));
}

void CoreApi::getAll(const std::string& path, const json::Value& query, ApiCallback done) {
  get(path, query, std::move(done));
}

void CoreApi::getSearchQuery(const std::string& path, const json::Value& query, ApiCallback done) {
  get(path, query, std::move(done));
}

void CoreApi::post(const std::string& path, const json::Value& body, ApiCallback done,
                   RequestOptions options) {
  request("POST", path, nullptr, &body, std::nullopt, {}, std::move(options.headers),
          std::move(done));
}

void CoreApi::postMany(const std::string& path, const json::Value& body, ApiCallback done) {
  post(path, body, std::move(done));
}

// The query travels as the JSON body here, whereas getSearchQuery() puts it into the address.
void CoreApi::postSearchQuery(const std::string& path, const json::Value& query, ApiCallback done) {
  post(path, query, std::move(done));
}

void CoreApi::put(const std::string& path, const json::Value& body, ApiCallback done) {
  request("PUT", path, nullptr, &body, std::nullopt, {}, {}, std::move(done));
}

void CoreApi::putMany(const std::string& path, const json::Value& body, ApiCallback done) {
  put(path, body, std::move(done));
}

void CoreApi::patch(const std::string& path, const json::Value& body, ApiCallback done) {
  request("PATCH", path, nullptr, &body, std::nullopt, {}, {}, std::move(done));
}

// Both members are optional: {"params": {"hard": 1}} sends a query string and no body, and
// {"data": {"id": 1}} the reverse.
void CoreApi::del(const std::string& path, const json::Value& settings, ApiCallback done) {
  request("DELETE", path, json::member(settings, "params"), json::member(settings, "data"),
          std::nullopt, {}, {}, std::move(done));
}

void CoreApi::uploadFile(const std::string& path, MultipartForm form,
                         HttpTransport::Progress progress, ApiCallback done) {
  request("POST", path, nullptr, nullptr, std::move(form), std::move(progress), {},
          std::move(done));
}

void CoreApi::patchForm(const std::string& path, MultipartForm form, ApiCallback done) {
  request("PATCH", path, nullptr, nullptr, std::move(form), {}, {}, std::move(done));
}

void CoreApi::getDocument(const std::string& path, ApiCallback done) {
  RequestInfo info{"GET", path, std::string()};
  HttpRequest request;
  request.method = "GET";
  request.url = joinUrl(context_->settings.coreApiUrl, path);
  request.headers = {{"Accept", "application/json, text/plain, */*"}};
  request.timeoutMs = ApiContext::kRequestTimeoutMs;
  // The callback holds the context and not this object, so the CoreApi itself may be destroyed
  // while the request is pending.
  ApiContext& context = *context_;
  sendWithTimeLimit(context, std::move(request), {},
                    [&context, info, done = std::move(done)](TransportResult result) {
                      settle(context, info, std::move(result), done, /*quiet=*/true);
                    });
}

void CoreApi::request(std::string method, const std::string& path, const json::Value* query,
                      const json::Value* body, std::optional<MultipartForm> form,
                      HttpTransport::Progress progress, HttpHeaders extraHeaders,
                      ApiCallback done) {
  // Copies the method and path before the method is moved below, so that a failure arriving much
  // later can still name its request.
  RequestInfo info{method, path, query ? encodeQuery(*query) : std::string()};
  HttpRequest request;
  request.method = std::move(method);
  request.url = withQuery(joinUrl(context_->settings.coreApiUrl, path), info.query);
  request.headers = {{"Accept", "application/json, text/plain, */*"}};
  // A form takes precedence over a body. A null body sends neither text nor a Content-Type.
  if (form) {
    request.headers.emplace_back("Content-Type", "multipart/form-data");
    request.form = std::move(form);
  } else if (body && !body->IsNull()) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = json::stringify(*body);
  }
  request.headers.emplace_back("Authorization", bearer(userToken_));
  if (kbToken_) request.headers.emplace_back("X-Zelph-KB-Token", *kbToken_);
  // The caller's headers come last, so the token check that follows works on the final
  // Authorization value.
  for (auto& [name, value] : extraHeaders) setHeader(request.headers, name, std::move(value));
  request.timeoutMs = ApiContext::kRequestTimeoutMs;

  ApiContext& context = *context_;
  // The request is sent from a callback because a token refresh may have to finish first; without
  // one, checkToken() calls it before returning.
  checkToken(
      context, std::move(request),
      [&context, info, progress = std::move(progress), done = std::move(done)](HttpRequest ready) {
        sendWithTimeLimit(context, std::move(ready), progress,
                          [&context, info, done](TransportResult result) {
                            settle(context, info, std::move(result), done);
                          });
      });
}

}  // namespace corvexa::engine
