/*
 * Caches the JSON text of named selectors per argument text. Each cached result carries a stamp
 * made of the versions of the slices it depends on, and select computes again once that stamp
 * differs. A selector therefore has to declare each slice it reads, or it keeps serving old text.
 */
#include "corvexa/engine/store/selectors.h"

namespace corvexa::engine {

void SelectorRegistry::add(std::string name, std::vector<std::string> deps, Compute compute) {
  Entry entry;
  entry.deps = std::move(deps);
  entry.compute = std::move(compute);
  selectors_[std::move(name)] = std::move(entry);
}

std::string SelectorRegistry::stamp(std::string_view name) const {
  auto it = selectors_.find(name);
  if (it == selectors_.end()) return {};
  std::string s;
  for (const auto& dep : it->second.deps) {
    // Versions 3 and 12 give "3.12"; without the dot, 31 and 2 would give the same stamp.
    if (!s.empty()) s += '.';
    s += std::to_string(store_.version(dep));
  }
  return s;
}

const std::string& SelectorRegistry::select(std::string_view name, const json::Value& args,
                                            std::string_view argsText) {
  static const std::string kNull = "null";
  auto it = selectors_.find(name);
  if (it == selectors_.end()) return kNull;
  Entry& entry = it->second;
  std::string now = stamp(name);
  auto& slot = entry.cache[std::string(argsText)];
  // The test for an empty text makes a new slot compute even when the selector has no dependencies
  // and its stamp is empty too.
  if (slot.first != now || slot.second.empty()) {
    slot.first = now;
    slot.second = entry.compute(store_, args);
    ++entry.computed;
  }
  return slot.second;
}

int SelectorRegistry::computeCount(std::string_view name) const {
  auto it = selectors_.find(name);
  return it == selectors_.end() ? 0 : it->second.computed;
}

void addSliceSelectors(SelectorRegistry& registry, const Store& store) {
  for (const auto& slice : store.slices()) {
    std::string key(slice->key());
    // The key is captured by value because the selector outlives this loop.
    registry.add(key, {key}, [key](const Store& s, const json::Value&) {
      json::Writer w;
      s.slice(key)->writeState(w);
      return w.str();
    });
  }
}

}  // namespace corvexa::engine
