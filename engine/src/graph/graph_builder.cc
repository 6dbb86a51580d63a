/*
 * Turns node and relation records into a DirectedGraph, either afresh with constructGraph or in
 * place with updateGraph. A relation becomes a pair of opposite edges. The optional add button is
 * a vertex of its own, joined by a single edge from the active vertex; the ids of both live in the
 * DataStore. IdSource draws ids from its running state, so an equal state yields equal ids.
 */
#include "corvexa/engine/graph/graph_builder.h"

#include <cmath>
#include <unordered_set>

namespace corvexa::graph {
namespace {

constexpr char kAddButton[] = "addButton";

// Gives a-b and b-a one key. The separator keeps the pairs (ab, c) and (a, bc) apart.
std::string pairKey(const std::string& a, const std::string& b) {
  return a < b ? a + '\x1f' + b : b + '\x1f' + a;
}

}  // namespace

uint64_t IdSource::next() {
  // splitmix64
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Takes two draws, high half first. The masks fix six bits, so digit 13 is 4 and digit 17 is one
// of 8, 9, a or b; the other 122 bits come from next.
std::string IdSource::uuid4() {
  uint64_t hi = next();
  uint64_t lo = next();
  hi = (hi & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull;  // version 4
  lo = (lo & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;  // variant 10
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 32; ++i) {
    uint64_t word = i < 16 ? hi : lo;
    int shift = 60 - 4 * (i % 16);
    out.push_back(kHex[(word >> shift) & 0xF]);
    if (i == 7 || i == 11 || i == 15 || i == 19) out.push_back('-');
  }
  return out;
}

bool isAddButtonId(const std::string& id) { return id.find(kAddButton) != std::string::npos; }

Vertex createVertexFromVizNode(const VizNodeInput& input) {
  Vertex v;
  v.id = input.id;
  v.name = input.name;
  v.splitName = splitName(input.name);
  v.color = input.color.value_or("accent");
  v.updatedAt = static_cast<int64_t>(std::llround(input.updatedAt / 1000));
  v.thumbnail = input.thumbnail.value_or("");
  v.type = VertexType::kNode;
  v.vizNodeType = input.type;
  if (input.icon && !input.icon->paths.empty()) v.icon = input.icon;
  return v;
}

Vertex createVertexForAddButton(IdSource& ids, int64_t nowMs) {
  Vertex v;
  v.id = kAddButton + std::to_string(ids.below(10000000));
  v.name = "+";
  v.splitName = {{"+", 1}};
  v.color = "accent";
  v.updatedAt = nowMs;
  v.type = VertexType::kAddButton;
  v.vizNodeType = VizNodeType::kCircle;
  v.addButton = true;
  return v;
}

void addVizEdgesToDGraphV2(DirectedGraph& graph, const std::vector<VizRelationInput>& relations,
                           const std::vector<VizNodeInput>& inputs, const GraphLog& log) {
  std::unordered_set<std::string> ids;
  for (const auto& n : inputs) ids.insert(n.id);
  for (const auto& r : relations) {
    // Relations that reach outside the inputs are dropped without a log entry.
    if (!ids.count(r.source) || !ids.count(r.target)) continue;
    for (const auto& [s, t] : {std::pair{r.source, r.target}, std::pair{r.target, r.source}}) {
      Status status = graph.addEdge(s, t);
      if (!status.isOk() && log) log(status.message());
    }
  }
}

// Replaces the former button together with its edges. If no vertex is active, or the old button
// was, the new button becomes the active vertex and gets no edge; otherwise it hangs from the
// active one.
void createAddButton(DirectedGraph& graph, DataStore& store, IdSource& ids, int64_t nowMs,
                     const GraphLog& log) {
  const std::string central = store.getCurrentActiveVertexId();
  const std::string button = store.getAddButtonVertexId();
  if (!button.empty() && graph.hasVertex(button)) graph.removeVertex(button);
  Vertex fresh = createVertexForAddButton(ids, nowMs);
  const std::string id = fresh.id;
  if (!central.empty() && central != button) {
    store.setAddButtonVertexId(id);
    // The vertex must be in the graph before addEdge, which rejects unknown ends.
    graph.addVertex(id, std::move(fresh));
    Status status = graph.addEdge(central, id);
    if (!status.isOk() && log) log(status.message());
  } else {
    store.setCurrentActiveVertexId(id);
    store.setAddButtonVertexId(id);
    graph.addVertex(id, std::move(fresh));
  }
}

DirectedGraph constructGraph(const std::vector<VizNodeInput>& inputs,
                             const std::vector<VizRelationInput>& relations, bool addButton,
                             DataStore& store, IdSource& ids, int64_t nowMs, const GraphLog& log) {
  const std::string& central = store.getCurrentActiveVertexId();
  // The active id has to be settled before createAddButton reads it. A leftover button id gives
  // way to the first input.
  if (!inputs.empty() && (central.empty() || isAddButtonId(central))) {
    store.setCurrentActiveVertexId(inputs.front().id);
  }
  DirectedGraph graph;
  for (const auto& n : inputs) graph.addVertex(n.id, createVertexFromVizNode(n));
  addVizEdgesToDGraphV2(graph, relations, inputs, log);
  if (addButton) createAddButton(graph, store, ids, nowMs, log);
  return graph;
}

// Known vertices are edited in place, so their edges survive. Vertices absent from inputs are
// removed, and that includes the add button unless its id is listed.
void defaultNodeUpdateRoutine(DirectedGraph& graph, const std::vector<VizNodeInput>& inputs) {
  std::unordered_set<std::string> ids;
  for (const auto& n : inputs) ids.insert(n.id);
  graph.removeVertices([&ids](const Vertex& v) { return ids.count(v.id) == 0; });
  for (const auto& n : inputs) {
    Vertex* v = graph.vertex(n.id);
    if (!v) {
      graph.addVertex(n.id, createVertexFromVizNode(n));
      continue;
    }
    v->updatedAt = static_cast<int64_t>(std::llround(n.updatedAt / 1000));
    v->color = n.color.value_or("accent");
    v->name = n.name;
    v->splitName = splitName(n.name);
    v->icon = n.icon;
    v->thumbnail = n.thumbnail.value_or("");
  }
}

void updateGraph(DirectedGraph& graph, const std::vector<VizNodeInput>& inputs,
                 const std::vector<VizRelationInput>& relations, bool addButton, DataStore& store,
                 IdSource& ids, int64_t nowMs, const GraphLog& log) {
  defaultNodeUpdateRoutine(graph, inputs);

  std::unordered_set<std::string> inputIds;
  for (const auto& n : inputs) inputIds.insert(n.id);
  std::unordered_set<std::string> joined;
  for (const auto& r : relations) joined.insert(pairKey(r.source, r.target));
  // Collected first, because removeEdge edits the lists that outEdges refers to.
  std::vector<std::pair<std::string, std::string>> stale;
  for (const auto& source : graph.keys()) {
    for (const auto& target : graph.outEdges(source)) {
      if (!inputIds.count(source) || !inputIds.count(target) ||
          !joined.count(pairKey(source, target))) {
        stale.emplace_back(source, target);
      }
    }
  }
  for (const auto& [s, t] : stale) {
    graph.removeEdge(s, t);
    graph.removeEdge(t, s);
  }

  // The button's edge has an end outside the inputs, so the sweep above would take it for stale if
  // the button were made earlier.
  if (addButton) createAddButton(graph, store, ids, nowMs, log);
  addVizEdgesToDGraphV2(graph, relations, inputs, log);
}

}  // namespace corvexa::graph
