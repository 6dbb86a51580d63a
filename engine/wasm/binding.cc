// The engine's one binding to the page: the Engine class with its four verbs,
// and the pure text helpers. The page hands in its storage and timers as
// plain objects:
//
//   storage:   { getItem(key) -> string|null, setItem(key, value) -> bool,
//                removeItem(key) }   or null for no persistence
//   scheduler: { setTimeout(id, ms), clearTimeout(id), now() -> ms }
//
// A timer set here fires by the page calling engine.fireTimer(id). Only
// web/src/engine/ uses this binding.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <map>
#include <memory>

#include "corvexa/engine/catalogue.h"
#include "corvexa/engine/engine.h"
#include "corvexa/engine/relative_time.h"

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

class PageEngine {
 public:
  explicit PageEngine(val adapters)
      : scheduler_(adapters["scheduler"]),
        storage_(adapters["storage"].isNull() || adapters["storage"].isUndefined()
                     ? nullptr
                     : std::make_unique<PageStorage>(adapters["storage"])),
        engine_(storage_.get(), scheduler_) {}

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
  void fireTimer(double id) { scheduler_.fire(static_cast<Scheduler::TimerId>(id)); }

 private:
  PageScheduler scheduler_;
  std::unique_ptr<PageStorage> storage_;
  Engine engine_;
};

std::string translateText(const std::string& id, const std::string& defaultText,
                          const std::string& valuesJson) {
  if (valuesJson.empty()) return translate(id, defaultText);
  auto values = json::parse(valuesJson);
  if (!values.isOk()) return translate(id, defaultText);
  return translate(id, defaultText, values.value());
}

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
      .function("fireTimer", &PageEngine::fireTimer);
  emscripten::function("translate", &corvexa::engine::translateText);
  emscripten::function("formatRelativeTime", &corvexa::engine::relativeTime);
}
