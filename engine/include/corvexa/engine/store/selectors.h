// Selectors: derived values of the store, memoised on the versions of the
// slices they read.
//
// A selector names the slices it depends on and computes its value as JSON
// text. The registry keeps the last value per argument text and gives it back
// unchanged, without computing, until one of those slices changes; so an
// unrelated change costs nothing, and the page can keep its parsed copy for
// as long as stamp() stays the same.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "corvexa/engine/store/store.h"

namespace corvexa::engine {

class SelectorRegistry {
 public:
  using Compute = std::function<std::string(const Store&, const json::Value& args)>;

  explicit SelectorRegistry(const Store& store) : store_(store) {}

  // Registers `name`, reading the slices `deps`. Replaces an earlier one.
  void add(std::string name, std::vector<std::string> deps, Compute compute);

  // The value of `name` for `args`, as JSON text; "null" for an unknown name.
  const std::string& select(std::string_view name, const json::Value& args,
                            std::string_view argsText);

  // The versions of the slices `name` reads, joined ("3.0"); it changes
  // exactly when the selector's value may have changed. Empty when unknown.
  std::string stamp(std::string_view name) const;

  bool has(std::string_view name) const { return selectors_.count(std::string(name)) > 0; }
  // How many times `name` was really computed (for tests of the memo).
  int computeCount(std::string_view name) const;

 private:
  struct Entry {
    std::vector<std::string> deps;
    Compute compute;
    std::map<std::string, std::pair<std::string, std::string>> cache;  // args -> (stamp, value)
    int computed = 0;
  };
  const Store& store_;
  std::map<std::string, Entry, std::less<>> selectors_;
};

// Registers the selectors every store has: one per slice, named by its state
// key, giving that slice's whole state.
void addSliceSelectors(SelectorRegistry& registry, const Store& store);

}  // namespace corvexa::engine
