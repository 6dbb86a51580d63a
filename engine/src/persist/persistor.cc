#include "corvexa/engine/persist/persistor.h"

#include <cmath>
#include <cstdio>

namespace corvexa::engine {

Result<StoredState> parseStoredItem(std::string_view item) {
  auto outer = json::parse(item);
  if (!outer.isOk()) return outer.status();
  if (!outer->IsObject()) return Status::corrupt("stored state is not an object");
  StoredState stored;
  stored.fields.SetObject();
  auto& alloc = stored.fields.GetAllocator();
  for (auto it = outer->MemberBegin(); it != outer->MemberEnd(); ++it) {
    if (!it->value.IsString()) return Status::corrupt("stored field is not JSON text");
    auto inner = json::parse(std::string_view(it->value.GetString(), it->value.GetStringLength()));
    if (!inner.isOk()) return Status::corrupt("stored field is not valid JSON");
    std::string_view name(it->name.GetString(), it->name.GetStringLength());
    if (name == "_persist") {
      const json::Value* v = json::member(inner.value(), "version");
      if (v && v->IsNumber() && v->GetDouble() == std::trunc(v->GetDouble())) {
        stored.version = static_cast<int>(v->GetDouble());
      }
      continue;
    }
    json::Value value;
    value.CopyFrom(inner.value(), alloc);
    stored.fields.AddMember(json::makeString(name, alloc), value, alloc);
  }
  return stored;
}

Persistor::Persistor(Store& store, KeyValueStorage* storage, Scheduler& scheduler,
                     int64_t timeoutMs)
    : store_(store),
      storage_(storage),
      scheduler_(scheduler),
      timeoutMs_(timeoutMs),
      alive_(std::make_shared<bool>(true)) {
  // Every slice gets its state here, so rehydrated() stays false until the last of them is sealed.
  // The texts noted now are what rehydrate() compares with to find fields changed since.
  for (const auto& slice : store_.slices()) {
    SliceState& state = states_[std::string(slice->key())];
    for (const auto& field : slice->fieldNames()) state.initial[field] = slice->fieldText(field);
  }
  listenerId_ = store_.subscribe([this](const std::vector<std::string>& changed) {
    for (const auto& key : changed) {
      auto it = states_.find(key);
      // A change before sealing is not lost: finish() schedules a write of the whole slice.
      if (it != states_.end() && it->second.sealed) scheduleWrite(key);
    }
  });
}

// Pending reads and write timers are not cancelled; they hold a weak pointer to alive_ and return
// once it has expired.
Persistor::~Persistor() {
  *alive_ = false;
  store_.unsubscribe(listenerId_);
  for (auto& [key, state] : states_) {
    if (state.timeout) scheduler_.clearTimeout(state.timeout);
  }
}

void Persistor::start(std::function<void()> done) {
  if (done) waiting_.push_back(std::move(done));
  for (const auto& slicePtr : store_.slices()) {
    Slice& slice = *slicePtr;
    SliceState& state = states_[std::string(slice.key())];
    if (state.started) continue;
    state.started = true;
    if (!storage_ || slice.persistKey().empty()) {
      // No storage at all, or a slice that is never stored (no stored key).
      state.sealed = true;
      continue;
    }
    std::weak_ptr<bool> alive = alive_;
    state.timeout = scheduler_.setTimeout(
        [this, alive, &slice] {
          if (alive.expired()) return;
          SliceState& s = states_[std::string(slice.key())];
          s.timeout = 0;
          if (s.sealed) return;
          std::fprintf(stderr, "[persist] %s: rehydration timed out, going on with live state\n",
                       std::string(slice.key()).c_str());
          s.sealed = true;
          finish(slice);
        },
        timeoutMs_);
    storage_->getItem(kItemPrefix + std::string(slice.persistKey()),
                      [this, alive, &slice](std::optional<std::string> item) {
                        if (alive.expired()) return;
                        rehydrate(slice, item);
                      });
  }
  if (rehydrated()) {
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& fn : waiting) fn();
  }
}

void Persistor::rehydrate(Slice& slice, const std::optional<std::string>& item) {
  SliceState& state = states_[std::string(slice.key())];
  if (state.sealed) return;  // too late: the slice went on without it
  // Sealing ends the race with the timeout and makes a second answer for the same slice do
  // nothing.
  state.sealed = true;
  if (state.timeout) {
    scheduler_.clearTimeout(state.timeout);
    state.timeout = 0;
  }
  bool changed = false;
  if (item) {
    auto stored = parseStoredItem(*item);
    if (!stored.isOk()) {
      std::fprintf(stderr, "[persist] %s: stored state unreadable, starting fresh\n",
                   std::string(slice.key()).c_str());
    } else {
      json::Document& fields = stored->fields;
      // Upgrade step by step; a newer stored version is taken as it is.
      for (int step = stored->version + 1; step <= slice.version(); ++step) {
        // With version 1 stored and slice version 3, this runs steps 2 and 3; with version 5
        // stored it runs none.
        slice.migrate(step, fields);
      }
      for (auto it = fields.MemberBegin(); it != fields.MemberEnd(); ++it) {
        std::string name(it->name.GetString(), it->name.GetStringLength());
        if (!slice.isPersisted(name)) continue;
        // A field changed since start-up keeps its live value.
        auto initial = state.initial.find(name);
        // A field unknown at start-up and one that was undefined both count as nullopt, so a field
        // that is still undefined can be restored.
        std::optional<std::string> before =
            initial == state.initial.end() ? std::nullopt : initial->second;
        std::optional<std::string> live = slice.fieldText(name);
        if (live != before) continue;
        // Restoring a value equal to the live one does not mark the slice as changed.
        if (slice.restoreField(name, it->value) && slice.fieldText(name) != live) changed = true;
      }
    }
  }
  if (changed) store_.markChanged(slice.key());
  finish(slice);
}

// Called once the slice is sealed, by an answer or by the timeout. The callbacks of start() run
// when this was the last open slice.
void Persistor::finish(Slice& slice) {
  // The item is written once now that it is rehydrated, then on every change.
  scheduleWrite(std::string(slice.key()));
  if (rehydrated()) {
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& fn : waiting) fn();
  }
}

// With no slices this is true, so start() calls back immediately.
bool Persistor::rehydrated() const {
  for (const auto& [key, state] : states_) {
    if (!state.sealed) return false;
  }
  return true;
}

bool Persistor::rehydrated(std::string_view key) const {
  auto it = states_.find(key);
  return it != states_.end() && it->second.sealed;
}

void Persistor::scheduleWrite(const std::string& key) {
  if (!storage_) return;
  if (const Slice* slice = store_.slice(key); !slice || slice->persistKey().empty()) return;
  SliceState& state = states_[key];
  if (state.writeScheduled) return;
  state.writeScheduled = true;
  std::weak_ptr<bool> alive = alive_;
  scheduler_.setTimeout(
      [this, alive, key] {
        if (alive.expired()) return;
        states_[key].writeScheduled = false;
        write(key);
      },
      0);
}

void Persistor::write(const std::string& key) {
  const Slice* slice = store_.slice(key);
  if (!slice) return;
  // A refused write (a full store, an item too large) leaves the live state
  // as it is and removes the stored item: an older copy left in its place
  // would be restored at the next start beside newer items of other slices
  // (another mind's items under the open mind). Without the item the next
  // start reads that state afresh. The next change retries the write.
  const std::string item = kItemPrefix + std::string(slice->persistKey());
  std::string value = serialize(*slice);
  if (value.size() > kMaxItemBytes) {
    // No browser keeps this much for a whole origin: not even offered.
    storage_->removeItem(item);
    return;
  }
  Status s = storage_->setItem(item, value);
  if (!s.isOk()) {
    std::fprintf(stderr, "[persist] %s: write refused, stored copy removed: %s\n", key.c_str(),
                 s.message().c_str());
    storage_->removeItem(item);
  }
}

// The counterpart of parseStoredItem(): field texts are written as strings, so a count of 3
// becomes "count":"3". The version comes from the slice and decides which migrations run at the
// next start.
std::string Persistor::serialize(const Slice& slice) const {
  json::Writer w;
  w.StartObject();
  for (const auto& field : slice.fieldNames()) {
    if (!slice.isPersisted(field)) continue;
    auto text = slice.fieldText(field);
    if (!text) continue;  // undefined fields are left out
    w.Key(field);
    w.String(*text);
  }
  w.Key("_persist");
  w.String("{\"version\":" + std::to_string(slice.version()) + ",\"rehydrated\":true}");
  w.EndObject();
  return w.str();
}

}  // namespace corvexa::engine
