/*
 * Keeps a list of running operations by group and announces each start and end. begin hands out an
 * id that end takes back, and both change the list before announcing, so the store, if attached,
 * and then the listeners get the new state.
 */
#include "corvexa/engine/operations/busy_state.h"

#include "corvexa/engine/store/store.h"
#include "corvexa/model/json/json.h"

namespace corvexa::engine {

void BusyState::attach(Store& store) { store_ = &store; }

int BusyState::begin(const std::string& group, const std::string& kind) {
  int id = nextId_++;
  running_.push_back({id, group, kind});
  announce(group);
  return id;
}

void BusyState::end(int id) {
  for (auto it = running_.begin(); it != running_.end(); ++it) {
    if (it->id != id) continue;
    // Copied because erasing the entry destroys the original, and the announcement must follow the
    // erase.
    std::string group = it->group;
    running_.erase(it);
    announce(group);
    return;
  }
}

bool BusyState::busy(const std::string& group) const {
  for (const auto& r : running_) {
    if (r.group == group) return true;
  }
  return false;
}

std::string BusyState::toJson(const std::string& group) const {
  const Running* latest = nullptr;
  for (const auto& r : running_) {
    // The last match wins, so with "create" and then "update" running the type is "update", and it
    // returns to "create" if "update" ends first.
    if (r.group == group) latest = &r;
  }
  json::Writer w;
  w.StartObject();
  w.Key("state");
  w.Bool(latest != nullptr);
  w.Key("type");
  if (latest) {
    w.String(latest->kind);
  } else {
    w.Null();
  }
  w.EndObject();
  return w.str();
}

int BusyState::subscribe(Listener listener) {
  int id = nextListener_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void BusyState::unsubscribe(int id) { listeners_.erase(id); }

void BusyState::announce(const std::string& group) {
  if (store_) {
    auto flag = json::parse(toJson(group));
    if (flag.isOk()) {
      json::Document& payload = flag.value();
      payload.AddMember("group", json::makeString(group, payload.GetAllocator()),
                        payload.GetAllocator());
      store_->dispatch("busy/set", payload);
    }
  }
  // Iterates over a copy so that listeners may subscribe or unsubscribe meanwhile; the check below
  // skips those already removed.
  auto listeners = listeners_;
  for (auto& [id, listener] : listeners) {
    if (listeners_.count(id)) listener(group);
  }
}

}  // namespace corvexa::engine
