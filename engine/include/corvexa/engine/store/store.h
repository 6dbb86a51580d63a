// Store: the client's one state tree, made of the registered slices.
//
// Every change goes through dispatch(), the only mutation path: it finds the
// slice named by the action type ("theme/setLeftWidth" goes to `theme`), lets
// the slice apply it, bumps that slice's version and tells the listeners which
// slices changed. An action for a slice that is not registered changes nothing.
// Selectors memoise on slice versions (see selector.h).
//
// Changes made inside a batch (beginBatch() … endBatch(), or a Batch on the
// stack) are announced once, when the outermost batch ends: one step of an
// operation that dispatches ten actions tells the listeners once, with every
// slice it changed. Versions still move at each change, so selectors read
// inside the batch see the new state.
//
// Single-threaded. Listeners may dispatch; those changes are announced after
// the current round of listeners has run.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corvexa/engine/platform/scheduler.h"
#include "corvexa/engine/store/slice.h"

namespace corvexa::engine {

class Store {
 public:
  // Called with the keys of the slices that changed, in registry order.
  using Listener = std::function<void(const std::vector<std::string>& changed)>;

  // Builds the store with the given slices, in registry order. `scheduler`
  // gives actions the current time and must outlive the store.
  Store(std::vector<std::unique_ptr<Slice>> slices, Scheduler& scheduler);

  // Applies the action `type` ("slice/action") with `payload`. Returns true
  // when some state changed.
  bool dispatch(std::string_view type, const json::Value& payload);
  bool dispatch(std::string_view type);  // no payload (null)

  // The slice with state key `key`, or null.
  Slice* slice(std::string_view key);
  const Slice* slice(std::string_view key) const;
  const std::vector<std::unique_ptr<Slice>>& slices() const { return slices_; }

  // Incremented on every change of that slice; 0 for an unknown key.
  uint64_t version(std::string_view key) const;

  // Records that the persistence layer changed `key`'s state directly (when
  // rehydrating) and announces it like an action's change.
  void markChanged(std::string_view key);

  // Holds announcements back until the matching endBatch(); batches nest.
  void beginBatch();
  // Ends a batch; the outermost one announces what changed within it.
  void endBatch();

  // A batch for the lifetime of the object.
  class Batch {
   public:
    explicit Batch(Store& store) : store_(store) { store_.beginBatch(); }
    ~Batch() { store_.endBatch(); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    Store& store_;
  };

  // Registers a listener; the returned id unsubscribes it.
  int subscribe(Listener listener);
  void unsubscribe(int id);

  // Writes the whole state tree as one JSON object keyed by state key.
  void writeState(json::Writer& writer) const;

  Scheduler& scheduler() { return scheduler_; }

 private:
  void announce(const std::string& key);
  // Tells the listeners of the pending changes, round after round, until a
  // round changes nothing more.
  void notify();

  std::vector<std::unique_ptr<Slice>> slices_;
  std::map<std::string, uint64_t, std::less<>> versions_;
  Scheduler& scheduler_;
  std::map<int, Listener> listeners_;
  int nextListener_ = 1;
  bool notifying_ = false;
  int batchDepth_ = 0;
  std::vector<std::string> pending_;
};

}  // namespace corvexa::engine
