// Engine: the client's engine as the page sees it, behind four verbs.
//
//   dispatch(type, payload)   a plain action on a slice
//   select(name, args)        a memoised selector, as JSON text
//   call(operation, args, done)  a store operation; done gets its result
//   subscribe(listener)       told which slices changed after each step
//
// A step is what runs at once: the start of an operation in call(), or what
// a timer or an answered request runs (the page's adapters run those through
// step()). The store announces a step's changes once, when it ends.
//
// Values cross as JSON text. The WebAssembly binding wraps this class with
// the page's storage, timers and clock; tests use it natively with memory
// storage and virtual time.
//
// Single-threaded; storage and scheduler must outlive the engine.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "corvexa/engine/persist/persistor.h"
#include "corvexa/engine/platform/key_value_storage.h"
#include "corvexa/engine/platform/scheduler.h"
#include "corvexa/engine/store/selectors.h"
#include "corvexa/engine/store/store.h"

namespace corvexa::engine {

class Engine {
 public:
  using Done = std::function<void(const std::string& resultJson)>;
  using Operation = std::function<void(Engine&, const json::Value& args, Done done)>;
  using ChangeListener = std::function<void(const std::string& changedJson)>;

  // Builds the store with every registered slice at its initial state.
  // `storage` may be null: the store then runs without persistence.
  Engine(KeyValueStorage* storage, Scheduler& scheduler);

  // Applies an action. False when nothing changed, the payload is not JSON, or
  // no registered slice takes the action. An empty payload text means null.
  bool dispatch(std::string_view type, std::string_view payloadJson);

  // The selector's value as JSON text ("null" for an unknown selector or args
  // that are not JSON).
  std::string select(std::string_view name, std::string_view argsJson);
  std::string stamp(std::string_view name) const { return selectors_.stamp(name); }

  // Runs a store operation. `done` gets its result as JSON text ("null" when
  // the operation gives nothing); an unknown operation gives "null" at once.
  // The changes of its first step are announced once, after it.
  void call(std::string_view name, std::string_view argsJson, Done done);

  // Runs `work` (a timer's task, a request's answer) as one step: the store
  // announces its changes once, when it ends.
  void step(const std::function<void()>& work);

  // `listener` gets a JSON array of the changed slices' keys.
  int subscribe(ChangeListener listener);
  void unsubscribe(int id);

  Store& store() { return store_; }
  Persistor& persistor() { return persistor_; }
  SelectorRegistry& selectors() { return selectors_; }
  Scheduler& scheduler() { return scheduler_; }

  // Registers a store operation under `name`.
  void addOperation(std::string name, Operation operation);

 private:
  Scheduler& scheduler_;
  Store store_;
  Persistor persistor_;
  SelectorRegistry selectors_;
  std::map<std::string, Operation, std::less<>> operations_;
};

}  // namespace corvexa::engine
