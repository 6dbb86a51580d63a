// The `nodes` slice: every node of the open mind, newest first, with the
// node side of the memberships. The list is changed in place (a change of one
// node does not copy the others) and copied afresh when those changes have
// left much unused memory behind.
#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "corvexa/engine/slices/mind_slices.h"
#include "corvexa/engine/store/json_slice.h"
#include "corvexa/engine/store/merge.h"
#include "record_lists.h"

namespace corvexa::engine {
namespace {

using lists::idArg;
using lists::idOf;
using lists::textOf;

class NodesSlice : public JsonSlice {
 public:
  NodesSlice() : JsonSlice("nodes", "nodes", 0, {{"nodes", "[]", true, checks::isArray}}) {}

  bool reduce(std::string_view action, const json::Value& payload, const ActionContext&) override {
    bool changed = false;
    // Returns at once because setNodes has just built a fresh document and measured its baseline,
    // so there is nothing to compact.
    if (action == "setNodes") return setNodes(payload);
    if (action == "addNode")
      changed = addNode(payload);
    else if (action == "addOrUpdateNode")
      changed = addOrUpdateNode(payload);
    else if (action == "addNodes")
      changed = addNodes(payload);
    else if (action == "removeNode")
      changed = removeNodes({idArg(payload)});
    else if (action == "removeNodes")
      changed = removeNodes(idList(payload));
    else if (action == "updateNode")
      changed = updateNode(payload);
    else if (action == "addNodeArea")
      changed = addNodeArea(payload);
    else if (action == "updateNodeAreaMapping")
      changed = updateNodeAreaMapping(payload);
    else if (action == "removeNodeArea")
      changed = removeNodeArea(payload);
    else if (action == "removeAreaFromNodes")
      changed = removeAreaFromNodes(payload);
    // Runs after the action has finished, when no reference or pointer into the list is still in
    // use. Helpers such as payloadNode hand out such pointers, so compacting inside an action
    // could leave them dangling.
    if (changed) compactIfBloated("nodes", baseline_);
    return changed;
  }

 private:
  json::Document& list() { return editList("nodes"); }

  // Ids are turned into text, and empty ones and duplicates fall away. A payload that is not an
  // array gives an empty set, which removeNodes refuses.
  static std::unordered_set<std::string> idList(const json::Value& payload) {
    std::unordered_set<std::string> ids;
    if (!payload.IsArray()) return ids;
    for (const auto& v : payload.GetArray()) {
      std::string id = idText(&v);
      if (!id.empty()) ids.insert(std::move(id));
    }
    return ids;
  }

  // The payload decides which nodes remain: a stored node it does not name is dropped, and one it
  // names is merged over the stored version.
  bool setNodes(const json::Value& payload) {
    const json::Value* incoming = json::member(payload, "nodes");
    if (!incoming || !incoming->IsArray()) return false;

    // The pointers lead into the current list, which must stay unchanged until the merging below
    // is done. For a repeated id, emplace keeps the first node.
    std::unordered_map<std::string, const json::Value*> stored;
    if (const json::Value* current = get("nodes")) {
      stored.reserve(current->Size());
      for (const auto& node : current->GetArray()) {
        std::string id = idOf(node);
        if (!id.empty()) stored.emplace(std::move(id), &node);
      }
    }

    json::Document next(rapidjson::kArrayType);
    auto& alloc = next.GetAllocator();
    struct Entry {
      // The merged node does not show whether it was known before, so the flag travels beside it
      // for the tie-break in the sort.
      json::Value node;
      bool wasStored;
    };
    std::vector<Entry> entries;
    entries.reserve(incoming->Size());
    for (const auto& node : incoming->GetArray()) {
      auto it = stored.find(idOf(node));
      if (it != stored.end()) {
        entries.push_back({mergeRecord(*it->second, node, alloc), true});
      } else {
        entries.push_back({json::deepCopy(node, alloc), false});
      }
    }
    // Newest first; among equal times new nodes first; otherwise payload
    // order (the sort is stable).
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      // A node without a text updatedAt gives an empty view and sorts last. If stored A and new B
      // have equal times, the payload [A,B] becomes [B,A].
      std::string_view ta = textOf(a.node, "updatedAt"), tb = textOf(b.node, "updatedAt");
      if (ta != tb) return ta > tb;
      return !a.wasStored && b.wasStored;
    });
    next.Reserve(static_cast<rapidjson::SizeType>(entries.size()), alloc);
    for (auto& e : entries) next.PushBack(e.node, alloc);  // moves
    // Reopening a mind gives the same list again: nothing changes.
    const json::Value* current = get("nodes");
    // Compared before take(), so an equal list leaves the stored document and its baseline alone.
    // The order of nodes counts, but the order of members within a node does not.
    if (current && *current == static_cast<const json::Value&>(next)) return false;
    // Built in a document of its own, which the slice takes as it is.
    if (!take("nodes", std::move(next))) return false;
    // Measured on the document the slice now holds, as the starting size against which later
    // growth is judged.
    baseline_ = edit("nodes")->GetAllocator().Size();
    return true;
  }

  bool addNode(const json::Value& node) {
    if (!node.IsObject()) return false;
    json::Document& nodes = list();
    // The copy must use the list's own allocator, because it becomes part of that document and has
    // to live as long as it does.
    json::Value copy = json::deepCopy(node, nodes.GetAllocator());
    lists::insertFront(nodes, copy, nodes.GetAllocator());
    return true;
  }

  bool addOrUpdateNode(const json::Value& node) {
    if (!node.IsObject()) return false;
    json::Document& nodes = list();
    long at = lists::findById(nodes, idOf(node));
    // A node without an id also lands here, since findById gives -1 for an empty id, and so it is
    // added as new.
    if (at < 0) return addNode(node);
    json::Value merged = mergeRecord(nodes[at], node, nodes.GetAllocator());
    // Equal content is reported as no change, so reduce() does not go on to compact.
    if (merged == nodes[at]) return false;
    nodes[at].Swap(merged);
    return true;
  }

  // Merges every payload node into the stored one with its id; the others
  // go before the stored nodes (one entry per id, later payload entries
  // merged over earlier ones), then all are sorted newest first.
  bool addNodes(const json::Value& payload) {
    if (!payload.IsArray()) return false;
    json::Document& nodes = list();
    auto& alloc = nodes.GetAllocator();
    // Maps ids to positions. These stay right through the loop because stored nodes are swapped in
    // place and new ones are gathered in `fresh`; the list is not reordered until afterwards.
    std::unordered_map<std::string, rapidjson::SizeType> stored;
    for (rapidjson::SizeType i = 0; i < nodes.Size(); ++i) {
      std::string id = idOf(nodes[i]);
      if (!id.empty()) stored.emplace(std::move(id), i);
    }
    json::Value fresh(rapidjson::kArrayType);
    std::unordered_map<std::string, rapidjson::SizeType> freshIds;
    bool changed = false;
    for (const auto& node : payload.GetArray()) {
      if (!node.IsObject()) continue;
      std::string id = idOf(node);
      if (auto it = stored.find(id); it != stored.end()) {
        json::Value merged = mergeRecord(nodes[it->second], node, alloc);
        if (merged != nodes[it->second]) {
          nodes[it->second].Swap(merged);
          changed = true;
        }
        continue;
      }
      // Nodes without an id are never matched, so each becomes an entry of its own. No change is
      // noted here because a filled `fresh` sets the flag below.
      if (auto it = freshIds.find(id); !id.empty() && it != freshIds.end()) {
        json::Value merged = mergeRecord(fresh[it->second], node, alloc);
        fresh[it->second].Swap(merged);
        continue;
      }
      // Noted before the push, when the size of `fresh` is still the index the node is about to
      // get.
      if (!id.empty()) freshIds.emplace(id, fresh.Size());
      fresh.PushBack(json::deepCopy(node, alloc), alloc);
    }
    if (fresh.Size() > 0) {
      // The new ones first, then the stored ones.
      json::Value all(rapidjson::kArrayType);
      all.Reserve(fresh.Size() + nodes.Size(), alloc);
      // PushBack moves each node and leaves null behind, so neither source array may be read after
      // this. With [A,B] stored and [C,A,D,C] as payload, `fresh` is [C,D] and `all` becomes
      // [C,D,A,B] before sorting.
      for (auto& n : fresh.GetArray()) all.PushBack(n, alloc);
      for (auto& n : nodes.GetArray()) all.PushBack(n, alloc);
      // The cast swaps just the array value, so the document keeps the allocator that owns the
      // nodes.
      static_cast<json::Value&>(nodes).Swap(all);
      changed = true;
    }
    // Needed even when nothing was added, because a merge can change updatedAt. The sort is
    // stable, so at equal times new nodes stay ahead of stored ones.
    changed |= lists::sortNewestFirst(nodes);
    return changed;
  }

  bool removeNodes(const std::unordered_set<std::string>& ids) {
    // removeNode passes a set of one empty text when its payload has no id. Without this test that
    // would match nodes whose own id is empty.
    if (ids.empty() || (ids.size() == 1 && ids.begin()->empty())) return false;
    return lists::eraseIf(list(), [&](const json::Value& n) { return ids.count(idOf(n)) > 0; }) > 0;
  }

  bool updateNode(const json::Value& partial) {
    if (!partial.IsObject()) return false;
    json::Document& nodes = list();
    long at = lists::findById(nodes, idOf(partial));
    // An unknown id is refused here, whereas addOrUpdateNode would add the node.
    if (at < 0) return false;
    json::Value merged = mergeRecord(nodes[at], partial, nodes.GetAllocator());
    bool changed = merged != nodes[at];
    nodes[at].Swap(merged);
    // The merge may have changed updatedAt, so the node may have to move. `at` no longer points to
    // it reliably after this.
    changed |= lists::sortNewestFirst(nodes);
    return changed;
  }

  // The stored node named by the payload's `node` (at least its id), or null.
  json::Value* payloadNode(const json::Value& payload) {
    const json::Value* node = json::member(payload, "node");
    if (!node) return nullptr;
    json::Document& nodes = list();
    long at = lists::findById(nodes, idOf(*node));
    // The pointer leads into the stored array, so it holds just until nodes are added, removed or
    // reordered.
    return at < 0 ? nullptr : &nodes[at];
  }

  static json::Value& mappingsOf(json::Value& node, json::Allocator& alloc) {
    auto it = node.FindMember("areaMappings");
    if (it == node.MemberEnd()) {
      node.AddMember("areaMappings", json::Value(rapidjson::kArrayType), alloc);
      // Looked up again because AddMember may move the members to a larger block, which makes the
      // iterator above invalid.
      return node["areaMappings"];
    }
    // A value of another type, such as null, is replaced by an empty array so that callers can
    // append to it.
    if (!it->value.IsArray()) it->value.SetArray();
    return it->value;
  }

  bool addNodeArea(const json::Value& payload) {
    const json::Value* mapping = json::member(payload, "areaMapping");
    if (!mapping || !mapping->IsObject()) return false;
    json::Value* node = payloadNode(payload);
    if (!node) return false;
    auto& alloc = list().GetAllocator();
    json::Value& mappings = mappingsOf(*node, alloc);
    std::string_view areaId = textOf(*mapping, "areaId");
    for (auto& m : mappings.GetArray()) {
      // The area alone identifies a mapping here, as the node is already fixed. A match is merged,
      // so a node does not get a second mapping for the same area.
      if (textOf(m, "areaId") != areaId) continue;
      json::Value merged = mergeRecord(m, *mapping, alloc);
      m.Swap(merged);
      return true;
    }
    mappings.PushBack(json::deepCopy(*mapping, alloc), alloc);
    return true;
  }

  bool updateNodeAreaMapping(const json::Value& payload) {
    const json::Value* mapping = json::member(payload, "areaMapping");
    if (!mapping || !mapping->IsObject()) return false;
    json::Value* node = payloadNode(payload);
    if (!node) return false;
    // json::member gives a const pointer, but the node itself is not const, so the cast is
    // allowed.
    json::Value* mappings = const_cast<json::Value*>(json::member(*node, "areaMappings"));
    if (!mappings || !mappings->IsArray()) return false;
    std::string_view areaId = textOf(*mapping, "areaId"), nodeId = textOf(*mapping, "nodeId");
    for (auto& m : mappings->GetArray()) {
      // Both ids must match, and the mapping is then replaced by the payload's, not merged with
      // it. Without a match nothing is added, unlike in addNodeArea.
      if (textOf(m, "areaId") != areaId || textOf(m, "nodeId") != nodeId) continue;
      if (m == *mapping) return false;
      json::Value copy = json::deepCopy(*mapping, list().GetAllocator());
      m.Swap(copy);
      return true;
    }
    return false;
  }

  // Returns how many mappings went, which the callers turn into their changed result. The array
  // stays on the node even when it ends up empty.
  static size_t dropArea(json::Value& node, std::string_view areaId) {
    json::Value* mappings = const_cast<json::Value*>(json::member(node, "areaMappings"));
    if (!mappings || !mappings->IsArray()) return 0;
    return lists::eraseIf(*mappings,
                          [&](const json::Value& m) { return textOf(m, "areaId") == areaId; });
  }

  bool removeNodeArea(const json::Value& payload) {
    std::string nodeId = idText(json::member(payload, "nodeId"));
    std::string areaId = idText(json::member(payload, "areaId"));
    json::Document& nodes = list();
    long at = lists::findById(nodes, nodeId);
    // The index test comes first, so an unknown node never reaches nodes[at] with -1.
    return at >= 0 && dropArea(nodes[at], areaId) > 0;
  }

  bool removeAreaFromNodes(const json::Value& payload) {
    std::string areaId = idArg(payload);
    // An empty id would match mappings that have no text areaId, because textOf gives an empty
    // view for those.
    if (areaId.empty()) return false;
    size_t removed = 0;
    for (auto& node : list().GetArray()) removed += dropArea(node, areaId);
    return removed > 0;
  }

  // Size of the list's allocator when setNodes last took a list, handed to compactIfBloated as the
  // measure for growth. It starts at 0.
  size_t baseline_ = 0;
};

}  // namespace

std::unique_ptr<Slice> makeNodesSlice() { return std::make_unique<NodesSlice>(); }

}  // namespace corvexa::engine
