// Persistor: keeps the store's slices in a KeyValueStorage between starts.
//
// Each slice is one item named "persist:" + its stored key. The item's value is
// a JSON object that maps each stored field to the JSON text of its value (JSON
// inside JSON), plus "_persist", the JSON text of {"version":V,
// "rehydrated":true}. Fields that are never stored and undefined fields are
// absent. The format is described in docs/formats/persisted-state.md; state
// written by one version of the client is read by the next.
//
// Rehydration (start()): every slice reads its item, upgrades it step by step
// from its version (an item without "_persist" counts as version -1), and
// takes each stored field unless the live field already changed since the
// store was built. A missing or unreadable item leaves the slice as it is. A
// slice whose item has not arrived after `timeoutMs` goes on with its live
// state and ignores the late answer. Once a slice is rehydrated, each change
// of it is written back on the next turn of the event loop; a refused write is
// ignored. Without a storage nothing is read or written. A slice without a
// stored key (the busy flags) is never read or written.
//
// Single-threaded; the store, storage and scheduler must outlive it.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corvexa/engine/platform/key_value_storage.h"
#include "corvexa/engine/platform/scheduler.h"
#include "corvexa/engine/store/store.h"

namespace corvexa::engine {

class Persistor {
 public:
  static constexpr int64_t kRehydrationTimeoutMs = 5000;
  static constexpr const char* kItemPrefix = "persist:";
  // An item larger than this is not offered to the storage (the page's local
  // storage holds 5 to 10 MiB per origin in every browser): its stored copy
  // is removed instead, as after a refused write.
  static constexpr size_t kMaxItemBytes = 10 * 1024 * 1024;

  // Snapshots the slices' current (initial) field values, against which
  // "changed since start-up" is judged. `storage` may be null.
  Persistor(Store& store, KeyValueStorage* storage, Scheduler& scheduler,
            int64_t timeoutMs = kRehydrationTimeoutMs);
  ~Persistor();
  Persistor(const Persistor&) = delete;
  Persistor& operator=(const Persistor&) = delete;

  // Starts rehydration of every slice; `done` runs once all are rehydrated (at
  // once when there is no storage). Calling it again only adds `done`.
  void start(std::function<void()> done);

  bool rehydrated() const;
  bool rehydrated(std::string_view key) const;

  // The item a slice would be stored as now.
  std::string serialize(const Slice& slice) const;

 private:
  struct SliceState {
    bool started = false;
    bool sealed = false;  // the stored answer was taken or given up on
    bool writeScheduled = false;
    Scheduler::TimerId timeout = 0;
    std::map<std::string, std::optional<std::string>> initial;  // field -> JSON text
  };

  void rehydrate(Slice& slice, const std::optional<std::string>& item);
  void finish(Slice& slice);
  void scheduleWrite(const std::string& key);
  void write(const std::string& key);

  Store& store_;
  KeyValueStorage* storage_;
  Scheduler& scheduler_;
  int64_t timeoutMs_;
  std::map<std::string, SliceState, std::less<>> states_;
  std::vector<std::function<void()>> waiting_;
  int listenerId_ = 0;
  std::shared_ptr<bool> alive_;
};

// Parses a stored item into a state object of field values (the inner JSON
// texts parsed) and its version (-1 when "_persist" is absent). Fails on any
// malformed part: a half-readable item is treated as unreadable.
struct StoredState {
  json::Document fields;  // object: field -> value, "_persist" removed
  int version = -1;
};
Result<StoredState> parseStoredItem(std::string_view item);

}  // namespace corvexa::engine
