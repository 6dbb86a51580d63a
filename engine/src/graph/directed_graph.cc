/*
 * Keeps a directed graph of string-keyed vertices, with an insertion order for the keys and for
 * the out edges. An edge is recorded three times: in the source's out list, which gives the order,
 * in its outSet, which answers membership, and in the target's in set, which lets vertex removal
 * find the sources. Code that adds or removes edges has to change the three together.
 */
#include "corvexa/engine/graph/directed_graph.h"

#include <algorithm>
#include <deque>

namespace corvexa::graph {

DirectedGraph::Entry* DirectedGraph::entry(std::string_view key) {
  auto it = entries_.find(std::string(key));
  return it == entries_.end() ? nullptr : &it->second;
}

const DirectedGraph::Entry* DirectedGraph::entry(std::string_view key) const {
  auto it = entries_.find(std::string(key));
  return it == entries_.end() ? nullptr : &it->second;
}

// An existing key keeps its place in the order and its edges; just the value is replaced.
void DirectedGraph::addVertex(const std::string& key, Vertex value) {
  if (Entry* e = entry(key)) {
    e->value = std::move(value);
    return;
  }
  order_.push_back(key);
  entries_[key].value = std::move(value);
}

bool DirectedGraph::hasVertex(std::string_view key) const { return entry(key) != nullptr; }

// Matches on the stored vertex's id, not on the map key, so vertices must be added under their own
// id.
void DirectedGraph::removeVertex(const std::string& key) {
  removeVertices([&key](const Vertex& v) { return v.id == key; });
}

// The predicate is asked about the vertices before anything is erased, so it sees the graph whole.
// order_ is then filtered once for the whole batch.
void DirectedGraph::removeVertices(const std::function<bool(const Vertex&)>& drop) {
  std::vector<std::string> removed;
  for (const auto& key : order_) {
    if (drop(entries_.at(key).value)) removed.push_back(key);
  }
  if (removed.empty()) return;
  for (const auto& key : removed) {
    Entry& e = entries_.at(key);
    for (const auto& target : e.out) {
      if (Entry* t = entry(target)) t->in.erase(key);
    }
    for (const auto& source : e.in) {
      if (source == key) continue;
      if (Entry* s = entry(source)) {
        s->outSet.erase(key);
        s->out.erase(std::remove(s->out.begin(), s->out.end(), key), s->out.end());
      }
    }
    entries_.erase(key);
  }
  order_.erase(std::remove_if(order_.begin(), order_.end(),
                              [this](const std::string& k) { return entries_.count(k) == 0; }),
               order_.end());
}

// Adding an edge twice succeeds and changes nothing; a missing end gives notFound.
Status DirectedGraph::addEdge(const std::string& source, const std::string& target) {
  Entry* s = entry(source);
  Entry* t = entry(target);
  if (!s || !t) {
    return Status::notFound("edge " + source + " -> " + target + ": " + (!s ? source : target) +
                            " is not a vertex");
  }
  if (s->outSet.insert(target).second) {
    s->out.push_back(target);
    t->in.insert(source);
  }
  return Status::ok();
}

bool DirectedGraph::hasEdge(const std::string& source, const std::string& target) const {
  const Entry* s = entry(source);
  return s && s->outSet.count(target) > 0;
}

void DirectedGraph::removeEdge(const std::string& source, const std::string& target) {
  Entry* s = entry(source);
  if (!s || !s->outSet.erase(target)) return;
  s->out.erase(std::remove(s->out.begin(), s->out.end(), target), s->out.end());
  if (Entry* t = entry(target)) t->in.erase(source);
}

Vertex* DirectedGraph::vertex(std::string_view key) {
  Entry* e = entry(key);
  return e ? &e->value : nullptr;
}

const Vertex* DirectedGraph::vertex(std::string_view key) const {
  const Entry* e = entry(key);
  return e ? &e->value : nullptr;
}

// Refers to the live list, so a caller must collect edges before removing them.
const std::vector<std::string>& DirectedGraph::outEdges(std::string_view key) const {
  static const std::vector<std::string> kNone;
  const Entry* e = entry(key);
  return e ? e->out : kNone;
}

// Vertices that are not reached end without parent or depth. With a->b, a->c and b->c, starting
// from a, c gets parent a and depth 1, since the first discovery wins. visit runs before the
// vertex's out edges are read, so it must not remove that vertex.
void DirectedGraph::constructBfsTree(const std::string& root,
                                     const std::function<void(Vertex&)>& visit) {
  if (!hasVertex(root)) return;
  for (auto& [key, e] : entries_) {
    e.value.bfsParent.reset();
    e.value.bfsDepth.reset();
  }
  std::deque<std::string> queue{root};
  std::unordered_set<std::string> visited{root};
  while (!queue.empty()) {
    const std::string key = queue.front();
    queue.pop_front();
    Entry& e = entries_.at(key);
    Vertex& v = e.value;
    if (!v.bfsParent) {
      v.bfsDepth = 0;
    } else {
      // The parent left the queue earlier, so its depth is already set.
      v.bfsDepth = entries_.at(*v.bfsParent).value.bfsDepth.value_or(0) + 1;
    }
    if (visit) visit(v);
    for (const auto& d : e.out) {
      if (!visited.insert(d).second) continue;
      entries_.at(d).value.bfsParent = key;
      queue.push_back(d);
    }
  }
}

}  // namespace corvexa::graph
