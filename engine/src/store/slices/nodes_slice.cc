// The `nodes` slice: every node of the open mind, newest first.
#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "corvexa/engine/json_slice.h"
#include "corvexa/engine/merge.h"
#include "corvexa/engine/slices/mind_slices.h"
#include "corvexa/model/records/merge.h"

namespace corvexa::engine {
namespace {

std::string_view updatedAt(const json::Value& node) {
  const json::Value* v = json::member(node, "updatedAt");
  return v && v->IsString() ? std::string_view(v->GetString(), v->GetStringLength()) : std::string_view();
}

class NodesSlice : public JsonSlice {
 public:
  NodesSlice() : JsonSlice("nodes", "nodes", 0, {{"nodes", "[]", true, checks::isArray}}) {}

  bool reduce(std::string_view action, const json::Value& payload, const ActionContext&) override {
    if (action == "setNodes") return setNodes(payload);
    return false;
  }

 private:
  bool setNodes(const json::Value& payload) {
    const json::Value* incoming = json::member(payload, "nodes");
    if (!incoming || !incoming->IsArray()) return false;

    std::unordered_map<std::string, const json::Value*> stored;
    if (const json::Value* current = get("nodes")) {
      stored.reserve(current->Size());
      for (const auto& node : current->GetArray()) {
        std::string id = idText(json::member(node, "id"));
        if (!id.empty()) stored.emplace(std::move(id), &node);
      }
    }

    json::Document next(rapidjson::kArrayType);
    auto& alloc = next.GetAllocator();
    struct Entry {
      json::Value node;
      bool wasStored;
    };
    std::vector<Entry> entries;
    entries.reserve(incoming->Size());
    for (const auto& node : incoming->GetArray()) {
      auto it = stored.find(idText(json::member(node, "id")));
      if (it != stored.end()) {
        entries.push_back({records::mergeRecord(*it->second, node, alloc), true});
      } else {
        entries.push_back({json::deepCopy(node, alloc), false});
      }
    }
    // Newest first; among equal times new nodes first; otherwise payload
    // order (the sort is stable).
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      std::string_view ta = updatedAt(a.node), tb = updatedAt(b.node);
      if (ta != tb) return ta > tb;
      return !a.wasStored && b.wasStored;
    });
    next.Reserve(static_cast<rapidjson::SizeType>(entries.size()), alloc);
    for (auto& e : entries) next.PushBack(e.node, alloc);  // moves
    // Reopening a mind gives the same list again: nothing changes.
    const json::Value* current = get("nodes");
    if (current && *current == static_cast<const json::Value&>(next)) return false;
    // Built in a document of its own, which the slice takes as it is.
    return take("nodes", std::move(next));
  }
};

}  // namespace

std::unique_ptr<Slice> makeNodesSlice() { return std::make_unique<NodesSlice>(); }

}  // namespace corvexa::engine
