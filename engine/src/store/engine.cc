/*
 * Joins the store, its persistence and its selectors behind an interface of names and JSON text.
 * Actions and selections are parsed and passed on, while named operations run inside a store
 * batch. Text that cannot be parsed is answered with `false` or `null` and reaches neither the
 * store nor an operation.
 */
#include "corvexa/engine/store/engine.h"

#include "corvexa/engine/store/slices/registry.h"

namespace corvexa::engine {

Engine::Engine(KeyValueStorage* storage, Scheduler& scheduler)
    : scheduler_(scheduler),
      store_(makeRegisteredSlices(), scheduler),
      persistor_(store_, storage, scheduler),
      selectors_(store_) {
  addSliceSelectors(selectors_, store_);
  // Starts rehydration; the result is `true` once every slice is rehydrated.
  addOperation("persistStore", [](Engine& engine, const json::Value&, Done done) {
    engine.persistor().start([done] { done("true"); });
  });
}

bool Engine::dispatch(std::string_view type, std::string_view payloadJson) {
  if (payloadJson.empty()) return store_.dispatch(type);
  auto payload = json::parse(payloadJson);
  if (!payload.isOk()) return false;
  return store_.dispatch(type, payload.value());
}

std::string Engine::select(std::string_view name, std::string_view argsJson) {
  if (argsJson.empty()) {
    json::Value null;
    return selectors_.select(name, null, "");
  }
  auto args = json::parse(argsJson);
  if (!args.isOk()) return "null";
  return selectors_.select(name, args.value(), argsJson);
}

void Engine::call(std::string_view name, std::string_view argsJson, Done done) {
  // Held until this function returns, early returns included. An operation that finishes later
  // calls `done` after the batch has ended.
  Store::Batch batch(store_);
  auto it = operations_.find(name);
  if (it == operations_.end()) {
    if (done) done("null");
    return;
  }
  json::Document args;
  if (!argsJson.empty()) {
    auto parsed = json::parse(argsJson);
    if (!parsed.isOk()) {
      if (done) done("null");
      return;
    }
    args = std::move(parsed.value());
  }
  // Operations always get a callable `done`, so they need not test it. `args` lives only for this
  // call: an operation that continues afterwards must copy what it needs.
  it->second(
      *this, args, done ? std::move(done) : [](const std::string&) {});
}

void Engine::step(const std::function<void()>& work) {
  Store::Batch batch(store_);
  work();
}

int Engine::subscribe(ChangeListener listener) {
  return store_.subscribe(
      [listener = std::move(listener)](const std::vector<std::string>& changed) {
        json::Writer w;
        w.StartArray();
        for (const auto& key : changed) w.String(key);
        w.EndArray();
        listener(w.str());
      });
}

void Engine::unsubscribe(int id) { store_.unsubscribe(id); }

void Engine::addOperation(std::string name, Operation operation) {
  // Adding a name again replaces the earlier operation.
  operations_[std::move(name)] = std::move(operation);
}

}  // namespace corvexa::engine
