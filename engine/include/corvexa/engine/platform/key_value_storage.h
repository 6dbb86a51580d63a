// KeyValueStorage: the per-application store of strings that keeps the
// client's state between starts (the web view's local storage in the page).
//
// Reads answer through a callback because a store may be slow; the engine
// allows for that with a time limit. Writes may fail (a full or refused
// store); the caller decides whether that matters.
//
// Single-threaded.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "corvexa/engine/platform/scheduler.h"
#include "corvexa/model/status.h"

namespace corvexa::engine {

class KeyValueStorage {
 public:
  using GetCallback = std::function<void(std::optional<std::string>)>;

  virtual ~KeyValueStorage() = default;

  // Reads `key`; `done` gets the value, or nullopt when the key is absent or
  // the store cannot be read. `done` may run before getItem returns.
  virtual void getItem(const std::string& key, GetCallback done) = 0;

  // Stores `value` under `key`. kIoError when the store refused it.
  virtual Status setItem(const std::string& key, const std::string& value) = 0;

  virtual void removeItem(const std::string& key) = 0;
};

// In-memory storage for tests and native use, with faults on demand: reads can
// be delayed through a scheduler and writes can be refused.
class MemoryStorage : public KeyValueStorage {
 public:
  MemoryStorage() = default;

  void getItem(const std::string& key, GetCallback done) override;
  Status setItem(const std::string& key, const std::string& value) override;
  void removeItem(const std::string& key) override { items_.erase(key); }

  // Answers reads after `delayMs` of `scheduler`'s time instead of at once.
  void delayReads(Scheduler* scheduler, int64_t delayMs) {
    delayScheduler_ = scheduler;
    readDelayMs_ = delayMs;
  }
  void failWrites(bool fail) { failWrites_ = fail; }

  std::optional<std::string> peek(const std::string& key) const;
  const std::map<std::string, std::string>& items() const { return items_; }
  int writeCount() const { return writeCount_; }

 private:
  std::map<std::string, std::string> items_;
  Scheduler* delayScheduler_ = nullptr;
  int64_t readDelayMs_ = 0;
  bool failWrites_ = false;
  int writeCount_ = 0;
};

}  // namespace corvexa::engine
