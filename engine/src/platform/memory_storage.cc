/*
 * Keeps string items in a map in memory; reads answer through a callback, at once or after a
 * delay, and writes can be refused.
 */
#include "corvexa/engine/platform/key_value_storage.h"

namespace corvexa::engine {

void MemoryStorage::getItem(const std::string& key, GetCallback done) {
  if (delayScheduler_) {
    // The lookup runs when the timer fires, so the callback sees writes made during the delay.
    delayScheduler_->setTimeout([this, key, done = std::move(done)] { done(peek(key)); },
                                readDelayMs_);
    return;
  }
  done(peek(key));
}

Status MemoryStorage::setItem(const std::string& key, const std::string& value) {
  // A refused write leaves the old item and the count untouched.
  if (failWrites_) return Status::ioError("storage refused the write");
  items_[key] = value;
  ++writeCount_;
  return Status::ok();
}

std::optional<std::string> MemoryStorage::peek(const std::string& key) const {
  auto it = items_.find(key);
  if (it == items_.end()) return std::nullopt;
  return it->second;
}

}  // namespace corvexa::engine
