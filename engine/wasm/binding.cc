// The engine's one binding to the page: the Engine class with its four verbs,
// and the pure text helpers. The page hands in its storage and timers as
// plain objects:
//
//   storage:   { getItem(key) -> string|null, setItem(key, value) -> bool,
//                removeItem(key) }   or null for no persistence
//   scheduler: { setTimeout(id, ms), clearTimeout(id), now() -> ms }
//   transport: { send(id, requestJson), stream(id, requestJson), abort(id) }
//   settings:  JSON text of the build settings (CORE_API_URL, AUTH_DOMAIN, …)
//   collator:  { ranks(textsJson) -> JSON list of ranks } ordering item names
//              as the page's locale does (optional: code-point order without)
//
// A timer set here fires by the page calling engine.fireTimer(id); a request
// answers by the page calling engine.transportDone(id, resultJson) or, with
// the body as a Uint8Array, engine.transportDoneBytes(id, headJson, body), and
// reports upload progress through engine.transportProgress(id, sent, total).
// A streamed request (stream) gives its status and headers through
// engine.transportHead(id, status, headersJson), each piece of its body as a
// Uint8Array through engine.transportChunk(id, bytes), and its end through
// engine.transportDone(id, resultJson) (a "response" result, body empty).
//
// Each of these runs as one step: the store tells its subscribers of the
// step's changes once. The operations' busy flags are the store's `busy`
// slice, and the token holder follows the `session` slice by itself.
// Only web/src/engine/ uses this binding.
//
// Request JSON: {"id","method","url","headers":[[name,value]…],"body":text or
// null,"form":[{"name","value","isFile","fileName","contentType","blobRef"}]
// or null,"timeoutMs"}. Result JSON: {"kind":"response"|"no-response"|
// "timeout","status","headers":{name:value},"body","message"}.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdio>
#include <map>
#include <memory>

#include "corvexa/engine/assistant/chat_text.h"
#include "corvexa/engine/content/content_editing.h"
#include "corvexa/engine/graph/graph_selectors.h"
#include "corvexa/engine/graph/map_registry.h"
#include "corvexa/engine/i18n/catalogue.h"
#include "corvexa/engine/i18n/relative_time.h"
#include "corvexa/engine/operations/client_services.h"
#include "corvexa/engine/platform/text_collation.h"
#include "corvexa/engine/session/session_tokens.h"
#include "corvexa/engine/store/engine.h"
#include "corvexa/model/encoding/jwt.h"
#include "corvexa/model/version/version.h"
#include "corvexa/model/vocab/vocabularies.h"

using emscripten::val;

namespace corvexa::engine {
namespace {

class PageScheduler : public Scheduler {
 public:
  explicit PageScheduler(val js) : js_(std::move(js)) {}

  TimerId setTimeout(Task task, int64_t delayMs) override {
    TimerId id = nextId_++;
    tasks_.emplace(id, std::move(task));
    js_.call<void>("setTimeout", static_cast<double>(id), static_cast<double>(delayMs));
    return id;
  }
  void clearTimeout(TimerId id) override {
    if (tasks_.erase(id)) js_.call<void>("clearTimeout", static_cast<double>(id));
  }
  int64_t now() const override { return static_cast<int64_t>(js_.call<double>("now")); }

  void fire(TimerId id) {
    auto it = tasks_.find(id);
    if (it == tasks_.end()) return;
    Task task = std::move(it->second);
    tasks_.erase(it);
    task();
  }

 private:
  val js_;
  TimerId nextId_ = 1;
  std::map<TimerId, Task> tasks_;
};

class PageStorage : public KeyValueStorage {
 public:
  explicit PageStorage(val js) : js_(std::move(js)) {}

  void getItem(const std::string& key, GetCallback done) override {
    val v = js_.call<val>("getItem", key);
    if (v.isString()) {
      done(v.as<std::string>());
    } else {
      done(std::nullopt);
    }
  }
  Status setItem(const std::string& key, const std::string& value) override {
    bool ok = js_.call<bool>("setItem", key, value);
    return ok ? Status::ok() : Status::ioError("the page's storage refused the write");
  }
  void removeItem(const std::string& key) override { js_.call<void>("removeItem", key); }

 private:
  val js_;
};

// The page's fetch (and XHR for uploads) behind the engine's transport.
class PageTransport : public HttpTransport {
 public:
  explicit PageTransport(val js) : js_(std::move(js)) {}

  RequestId send(HttpRequest request, Progress progress, Done done) override {
    RequestId id = nextId_++;
    pending_.emplace(id, Pending{std::move(progress), std::move(done)});
    js_.call<void>("send", static_cast<double>(id), requestJson(request));
    return id;
  }
  RequestId stream(HttpRequest request, StreamHandlers handlers) override {
    RequestId id = nextId_++;
    streams_.emplace(id, std::move(handlers));
    js_.call<void>("stream", static_cast<double>(id), requestJson(request));
    return id;
  }
  void abort(RequestId id) override {
    bool known = pending_.erase(id) > 0;
    known |= streams_.erase(id) > 0;
    if (known) js_.call<void>("abort", static_cast<double>(id));
  }

  void head(RequestId id, int status, const std::string& headersJson) {
    auto it = streams_.find(id);
    if (it == streams_.end() || !it->second.head) return;
    HttpHeaders headers;
    if (auto doc = json::parse(headersJson); doc.isOk() && doc.value().IsObject()) {
      for (auto h = doc.value().MemberBegin(); h != doc.value().MemberEnd(); ++h) {
        if (!h->value.IsString()) continue;
        headers.emplace_back(std::string(h->name.GetString(), h->name.GetStringLength()),
                             std::string(h->value.GetString(), h->value.GetStringLength()));
      }
    }
    auto handler = it->second.head;  // it may abort the stream
    handler(status, headers);
  }
  void chunk(RequestId id, const val& bytes) {
    auto it = streams_.find(id);
    if (it == streams_.end() || !it->second.chunk) return;
    // The bytes as they came, copied straight into the engine's memory.
    std::string data(bytes["length"].as<size_t>(), '\0');
    val view(emscripten::typed_memory_view(data.size(), reinterpret_cast<uint8_t*>(data.data())));
    view.call<void>("set", bytes);
    auto handler = it->second.chunk;
    handler(data);
  }

  void answer(RequestId id, const std::string& resultJson) {
    if (auto s = streams_.find(id); s != streams_.end()) {
      Done done = std::move(s->second.done);
      streams_.erase(s);
      if (done) done(parseResult(resultJson));
      return;
    }
    auto it = pending_.find(id);
    if (it == pending_.end()) return;  // aborted or answered
    Done done = std::move(it->second.done);
    pending_.erase(it);
    done(parseResult(resultJson));
  }
  // A response whose body arrives as bytes (a Uint8Array): copied once into
  // the engine's memory, never wrapped in JSON text.
  void answerBytes(RequestId id, const std::string& headJson, const val& bytes) {
    auto it = pending_.find(id);
    if (it == pending_.end()) return;  // aborted or answered
    Done done = std::move(it->second.done);
    pending_.erase(it);
    TransportResult result = parseResult(headJson);
    if (result.kind == TransportResult::Kind::kResponse) {
      std::string& body = result.response.body;
      body.resize(bytes["length"].as<size_t>());
      if (!body.empty()) {
        val view(emscripten::typed_memory_view(body.size(), reinterpret_cast<uint8_t*>(&body[0])));
        view.call<void>("set", bytes);
      }
    }
    done(std::move(result));
  }
  void progress(RequestId id, double sent, double total) {
    auto it = pending_.find(id);
    if (it != pending_.end() && it->second.progress) {
      it->second.progress(static_cast<int64_t>(sent), static_cast<int64_t>(total));
    }
  }

 private:
  struct Pending {
    Progress progress;
    Done done;
  };

  static std::string requestJson(const HttpRequest& r) {
    json::Writer w;
    w.StartObject();
    w.Key("method");
    w.String(r.method);
    w.Key("url");
    w.String(r.url);
    w.Key("headers");
    w.StartArray();
    for (const auto& [name, value] : r.headers) {
      w.StartArray();
      w.String(name);
      w.String(value);
      w.EndArray();
    }
    w.EndArray();
    w.Key("body");
    if (r.form || r.body.empty()) {
      w.Null();
    } else {
      w.String(r.body);
    }
    w.Key("form");
    if (r.form) {
      w.StartArray();
      for (const auto& part : r.form->parts) {
        w.StartObject();
        w.Key("name");
        w.String(part.name);
        w.Key("value");
        w.String(part.data);
        w.Key("isFile");
        w.Bool(part.isFile);
        w.Key("fileName");
        w.String(part.fileName);
        w.Key("contentType");
        w.String(part.contentType);
        w.Key("blobRef");
        w.String(part.blobRef);
        w.EndObject();
      }
      w.EndArray();
    } else {
      w.Null();
    }
    w.Key("timeoutMs");
    w.Int64(r.timeoutMs);
    w.EndObject();
    return w.str();
  }

  static TransportResult parseResult(const std::string& text) {
    TransportResult result;
    auto doc = json::parse(text);
    if (!doc.isOk()) {
      result.message = "unreadable answer from the page";
      return result;
    }
    const json::Value& v = doc.value();
    std::string kind = json::getString(v, "kind");
    result.message = json::getString(v, "message");
    if (kind == "timeout") {
      result.kind = TransportResult::Kind::kTimeout;
    } else if (kind == "response") {
      result.kind = TransportResult::Kind::kResponse;
      result.response.status = static_cast<int>(json::getNumber(v, "status"));
      result.response.body = json::getString(v, "body");
      if (const json::Value* headers = json::member(v, "headers"); headers && headers->IsObject()) {
        for (auto it = headers->MemberBegin(); it != headers->MemberEnd(); ++it) {
          if (!it->value.IsString()) continue;
          result.response.headers.emplace_back(
              std::string(it->name.GetString(), it->name.GetStringLength()),
              std::string(it->value.GetString(), it->value.GetStringLength()));
        }
      }
    }
    return result;
  }

  val js_;
  RequestId nextId_ = 1;
  std::map<RequestId, Pending> pending_;
  std::map<RequestId, StreamHandlers> streams_;
};

// The page's collator (Intl.Collator) behind the engine's name order: the
// page gets the texts as a JSON list and answers their ranks as one.
class PageCollator : public TextCollator {
 public:
  explicit PageCollator(val js) : js_(std::move(js)) {}

  std::vector<uint32_t> ranks(const std::vector<std::string_view>& texts) const override {
    json::Writer w;
    w.StartArray();
    for (std::string_view t : texts) w.String(t);
    w.EndArray();
    std::vector<uint32_t> out(texts.size(), 0);
    auto answer = json::parse(js_.call<std::string>("ranks", w.str()));
    if (!answer.isOk() || !answer.value().IsArray()) return out;
    const json::Value& list = answer.value();
    for (rapidjson::SizeType i = 0; i < list.Size() && i < out.size(); ++i) {
      if (list[i].IsNumber()) out[i] = static_cast<uint32_t>(list[i].GetDouble());
    }
    return out;
  }

 private:
  val js_;
};

ClientSettings settingsFrom(const val& adapters) {
  val settings = adapters["settings"];
  if (!settings.isString()) return ClientSettings();
  auto doc = json::parse(settings.as<std::string>());
  return doc.isOk() ? ClientSettings::fromJson(doc.value()) : ClientSettings();
}

class PageEngine {
 public:
  explicit PageEngine(val adapters)
      : scheduler_(adapters["scheduler"]),
        storage_(adapters["storage"].isNull() || adapters["storage"].isUndefined()
                     ? nullptr
                     : std::make_unique<PageStorage>(adapters["storage"])),
        transport_(adapters["transport"]),
        engine_(storage_.get(), scheduler_),
        access_(engine_, settingsFrom(adapters), transport_),
        sessionTokens_(engine_.store(), access_.api().auth),
        maps_([this] { return scheduler_.now(); },
              [](const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); }) {
    graph::addGraphSelectors(engine_.selectors(), [this] { return scheduler_.now(); });
    access_.busy().attach(engine_.store());
    // Item names in the order of the page's locale (before anything is
    // selected, so no sorted list was made with another order).
    val collator = adapters["collator"];
    if (!collator.isUndefined() && !collator.isNull())
      setTextCollator(std::make_shared<PageCollator>(collator));
  }

  bool dispatch(const std::string& type, const std::string& payload) {
    return engine_.dispatch(type, payload);
  }
  std::string select(const std::string& name, const std::string& args) {
    return engine_.select(name, args);
  }
  std::string stamp(const std::string& name) { return engine_.stamp(name); }
  void call(const std::string& name, const std::string& args, val done) {
    engine_.call(name, args, [done](const std::string& result) { done(result); });
  }
  int subscribe(val listener) {
    return engine_.subscribe([listener](const std::string& changed) { listener(changed); });
  }
  void unsubscribe(int id) { engine_.unsubscribe(id); }
  void fireTimer(double id) {
    engine_.step([&] { scheduler_.fire(static_cast<Scheduler::TimerId>(id)); });
  }

  void transportDone(double id, const std::string& resultJson) {
    engine_.step([&] { transport_.answer(static_cast<HttpTransport::RequestId>(id), resultJson); });
  }
  void transportDoneBytes(double id, const std::string& headJson, val body) {
    engine_.step(
        [&] { transport_.answerBytes(static_cast<HttpTransport::RequestId>(id), headJson, body); });
  }
  void transportProgress(double id, double sent, double total) {
    engine_.step(
        [&] { transport_.progress(static_cast<HttpTransport::RequestId>(id), sent, total); });
  }
  void transportHead(double id, int status, const std::string& headersJson) {
    transport_.head(static_cast<HttpTransport::RequestId>(id), status, headersJson);
  }
  void transportChunk(double id, val bytes) {
    transport_.chunk(static_cast<HttpTransport::RequestId>(id), bytes);
  }
  // Adds a handler of failed core-API requests; it gets the failure record
  // as JSON text. Handlers stay for the page's life.
  void registerErrorHandler(val handler) {
    access_.api().errors.registerHandler(
        [handler](const HttpFailure& failure) { handler(failure.toJson()); });
  }

  // The maps: a handle per open node map or mosaic (see map_registry.h).
  int mapOpen(const std::string& kind, const std::string& args) { return maps_.open(kind, args); }
  std::string mapCall(int handle, const std::string& op, const std::string& args) {
    return maps_.call(handle, op, args);
  }
  bool mapTick(int handle) { return maps_.tick(handle); }
  // A Float64Array over the engine's memory: x, y of every tile. Take a new
  // one after every tick; memory growth detaches older views.
  val mapPositions(int handle) {
    size_t count = 0;
    const double* data = maps_.positions(handle, &count);
    if (!data) return val::null();
    return val(emscripten::typed_memory_view(count, data));
  }
  void mapClose(int handle) { maps_.close(handle); }

 private:
  PageScheduler scheduler_;
  std::unique_ptr<PageStorage> storage_;
  PageTransport transport_;
  Engine engine_;
  ClientServices access_;
  SessionTokens sessionTokens_;
  graph::MapRegistry maps_;
};

std::string translateText(const std::string& id, const std::string& defaultText,
                          const std::string& valuesJson) {
  if (valuesJson.empty()) return translate(id, defaultText);
  auto values = json::parse(valuesJson);
  if (!values.isOk()) return translate(id, defaultText);
  return translate(id, defaultText, values.value());
}

std::string fitLabels(const std::string& args) { return graph::fitLabelsJson(args); }

std::string reduceVersion(const std::string& release) {
  return version::reduceToMajorMinorPatch(release);
}

int compareVersions(const std::string& a, const std::string& b) {
  return version::comparePrecedence(a, b);
}

// The claims of a JWT as JSON text, unchecked; "null" when it is not one.
std::string jwtClaims(const std::string& token) {
  auto payload = jwt::decodePayload(token);
  return payload.isOk() ? json::stringify(payload.value()) : std::string("null");
}

// The chat input's length rule: "null" when `text` may be sent, else the
// reason as a JSON text.
std::string chatMessageProblem(const std::string& text) {
  auto problem = validateChatMessage(text);
  return problem ? json::quote(*problem) : std::string("null");
}

bool webAddress(const std::string& text) { return isWebAddress(text); }

// Note bodies for the editor (content_editing.h).
std::string loadContentText(const std::string& contents) { return loadContentJson(contents); }
std::string normalizeFragmentText(const std::string& fragment) {
  return normalizeFragmentJson(fragment);
}
std::string mentionSearchText(const std::string& text) { return mentionSearchJson(text); }
bool selectionAsItem(const std::string& text) { return offersSelectionAsItem(text); }

std::string relativeTime(double timeMs, double nowMs) {
  return formatRelativeTime(static_cast<int64_t>(timeMs), static_cast<int64_t>(nowMs));
}

}  // namespace
}  // namespace corvexa::engine

EMSCRIPTEN_BINDINGS(corvexa_engine) {
  using corvexa::engine::PageEngine;
  emscripten::class_<PageEngine>("Engine")
      .constructor<val>()
      .function("dispatch", &PageEngine::dispatch)
      .function("select", &PageEngine::select)
      .function("stamp", &PageEngine::stamp)
      .function("call", &PageEngine::call)
      .function("subscribe", &PageEngine::subscribe)
      .function("unsubscribe", &PageEngine::unsubscribe)
      .function("fireTimer", &PageEngine::fireTimer)
      .function("transportDone", &PageEngine::transportDone)
      .function("transportDoneBytes", &PageEngine::transportDoneBytes)
      .function("transportProgress", &PageEngine::transportProgress)
      .function("transportHead", &PageEngine::transportHead)
      .function("transportChunk", &PageEngine::transportChunk)
      .function("registerErrorHandler", &PageEngine::registerErrorHandler)
      .function("mapOpen", &PageEngine::mapOpen)
      .function("mapCall", &PageEngine::mapCall)
      .function("mapTick", &PageEngine::mapTick)
      .function("mapPositions", &PageEngine::mapPositions)
      .function("mapClose", &PageEngine::mapClose);
  emscripten::function("translate", &corvexa::engine::translateText);
  emscripten::function("formatRelativeTime", &corvexa::engine::relativeTime);
  emscripten::function("reduceVersion", &corvexa::engine::reduceVersion);
  emscripten::function("compareVersions", &corvexa::engine::compareVersions);
  emscripten::function("jwtClaims", &corvexa::engine::jwtClaims);
  emscripten::function("vocabularies", &corvexa::vocabulariesJson);
  emscripten::function("fitLabels", &corvexa::engine::fitLabels);
  emscripten::function("validateChatMessage", &corvexa::engine::chatMessageProblem);
  emscripten::function("isWebAddress", &corvexa::engine::webAddress);
  emscripten::function("loadContent", &corvexa::engine::loadContentText);
  emscripten::function("normalizeFragment", &corvexa::engine::normalizeFragmentText);
  emscripten::function("mentionSearch", &corvexa::engine::mentionSearchText);
  emscripten::function("offersSelectionAsItem", &corvexa::engine::selectionAsItem);
}
