/*
 * Routes actions to the slices that hold the state and tells listeners which slices changed. The
 * text before an action type's first slash picks the slice and the rest goes to its reduce; a true
 * result raises that slice's version and queues its key. Queued keys go out in a notify round: at
 * once, when the outermost batch ends, or in the round already running, so a listener that
 * dispatches does not start a nested round.
 */
#include "corvexa/engine/store/store.h"

#include <algorithm>

namespace corvexa::engine {

Store::Store(std::vector<std::unique_ptr<Slice>> slices, Scheduler& scheduler)
    : slices_(std::move(slices)), scheduler_(scheduler) {
  for (const auto& s : slices_) versions_.emplace(std::string(s->key()), 0);
}

bool Store::dispatch(std::string_view type) {
  json::Value null;
  return dispatch(type, null);
}

// "chat/setMessages" becomes action "setMessages" for slice "chat". False means no slash, no such
// slice, or a reduce that returned false, and then nothing is announced.
bool Store::dispatch(std::string_view type, const json::Value& payload) {
  auto slash = type.find('/');
  if (slash == std::string_view::npos) return false;
  Slice* target = slice(type.substr(0, slash));
  if (!target) return false;
  ActionContext context{scheduler_.now()};
  if (!target->reduce(type.substr(slash + 1), payload, context)) return false;
  announce(std::string(target->key()));
  return true;
}

Slice* Store::slice(std::string_view key) {
  for (auto& s : slices_) {
    if (s->key() == key) return s.get();
  }
  return nullptr;
}

const Slice* Store::slice(std::string_view key) const {
  return const_cast<Store*>(this)->slice(key);
}

uint64_t Store::version(std::string_view key) const {
  auto it = versions_.find(key);
  return it == versions_.end() ? 0 : it->second;
}

void Store::markChanged(std::string_view key) {
  if (slice(key)) announce(std::string(key));
}

void Store::announce(const std::string& key) {
  ++versions_[key];
  // Three changes in a batch raise the version by three but queue the key once.
  if (std::find(pending_.begin(), pending_.end(), key) == pending_.end()) pending_.push_back(key);
  // A running round picks it up; a batch announces it when it ends.
  if (notifying_ || batchDepth_ > 0) return;
  notify();
}

void Store::beginBatch() { ++batchDepth_; }

void Store::endBatch() {
  if (batchDepth_ == 0) return;
  --batchDepth_;
  if (batchDepth_ == 0 && !notifying_ && !pending_.empty()) notify();
}

void Store::notify() {
  notifying_ = true;
  while (!pending_.empty()) {
    std::vector<std::string> changed;
    // Announce in registry order, whatever order the changes came in.
    for (const auto& s : slices_) {
      if (std::find(pending_.begin(), pending_.end(), s->key()) != pending_.end()) {
        changed.emplace_back(s->key());
      }
    }
    // Cleared before the listeners run, so keys they queue survive for the next pass of the loop.
    pending_.clear();
    // Copy: a listener may unsubscribe itself or others.
    auto listeners = listeners_;
    for (auto& [id, listener] : listeners) {
      if (listeners_.count(id)) listener(changed);
    }
  }
  notifying_ = false;
}

int Store::subscribe(Listener listener) {
  int id = nextListener_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void Store::unsubscribe(int id) { listeners_.erase(id); }

void Store::writeState(json::Writer& writer) const {
  writer.StartObject();
  for (const auto& s : slices_) {
    writer.Key(s->key());
    s->writeState(writer);
  }
  writer.EndObject();
}

}  // namespace corvexa::engine
