// The `busy` slice: the busy flag of each group of store operations as the
// screens read it, {"auth": {"state": true, "type": "login"}, …}. BusyState
// writes it; a group that never ran is missing. Never stored: every start
// begins with nothing running.
#include <map>
#include <string>

#include "corvexa/engine/store/slices/registry.h"

namespace corvexa::engine {
namespace {

class BusySlice : public Slice {
 public:
  std::string_view key() const override { return "busy"; }
  // No stored item: the persistence layer leaves a slice without one alone.
  std::string_view persistKey() const override { return ""; }
  int version() const override { return 0; }

  std::vector<std::string> fieldNames() const override {
    std::vector<std::string> names;
    for (const auto& [group, flag] : groups_) names.push_back(group);
    return names;
  }
  bool isPersisted(std::string_view) const override { return false; }
  std::optional<std::string> fieldText(std::string_view field) const override {
    auto it = groups_.find(field);
    if (it == groups_.end()) return std::nullopt;
    json::Writer w;
    write(w, it->second);
    return w.str();
  }
  bool restoreField(std::string_view, const json::Value&) override { return false; }

  // set {group, state, type}: the group's flag and the kind of its latest
  // running request (null when idle).
  bool reduce(std::string_view action, const json::Value& payload, const ActionContext&) override {
    if (action != "set" || !payload.IsObject()) return false;
    std::string group = json::getString(payload, "group");
    const json::Value* state = json::member(payload, "state");
    if (group.empty() || !state || !state->IsBool()) return false;
    Flag flag{state->GetBool(), state->GetBool() ? json::getString(payload, "type") : ""};
    auto [it, added] = groups_.emplace(group, flag);
    if (added) return true;
    if (it->second.state == flag.state && it->second.type == flag.type) return false;
    it->second = flag;
    return true;
  }

  void writeState(json::Writer& w) const override {
    w.StartObject();
    for (const auto& [group, flag] : groups_) {
      w.Key(group);
      write(w, flag);
    }
    w.EndObject();
  }

 private:
  struct Flag {
    bool state = false;
    std::string type;
  };

  static void write(json::Writer& w, const Flag& flag) {
    w.StartObject();
    w.Key("state");
    w.Bool(flag.state);
    w.Key("type");
    if (flag.state) {
      w.String(flag.type);
    } else {
      w.Null();
    }
    w.EndObject();
  }

  std::map<std::string, Flag, std::less<>> groups_;
};

}  // namespace

std::unique_ptr<Slice> makeBusySlice() { return std::make_unique<BusySlice>(); }

}  // namespace corvexa::engine
