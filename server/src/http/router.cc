/*
 * Finds the route for a method and a path already split into segments, using a tree with one level
 * per segment. add walks or creates the nodes of a pattern and puts the route in the last one;
 * match runs a backtracking search from the root, then turns its result into a found route with
 * parameters, a 405 with the allowed methods, or an unset Match when no path fits.
 */
#include "corvexa/server/http/router.h"

#include <map>

namespace corvexa::server {

struct Router::Node {
  struct Entry {
    Route route;
    std::vector<std::string> paramNames;
  };
  std::map<std::string, std::unique_ptr<Node>, std::less<>> fixed;
  std::unique_ptr<Node> param;
  std::vector<Entry> entries;

  const Entry* find(std::string_view method) const {
    for (const auto& e : entries) {
      if (e.route.method == method) return &e;
    }
    return nullptr;
  }
  // HEAD falls back to GET: the HTTP layer drops the body.
  const Entry* answering(std::string_view method) const {
    const Entry* e = find(method);
    if (!e && method == "HEAD") e = find("GET");
    return e;
  }
};

// State of one match call, shared by the recursive steps. The values grow and shrink as the search
// enters and leaves parameter nodes, so the ones that belong to the remembered node are copied.
struct Router::Search {
  std::string_view method;
  const std::vector<std::string>& segments;
  std::vector<std::string> values;
  // The first node whose path matched, and the parameter values leading there.
  const Node* node = nullptr;
  std::vector<std::string> nodeValues;
};

Router::Router() : root_(std::make_unique<Node>()) {}
Router::~Router() = default;
Router::Router(Router&&) noexcept = default;
Router& Router::operator=(Router&&) noexcept = default;

bool Router::add(std::string method, std::string_view pattern, Handler handler,
                 RouteOptions options) {
  if (pattern.empty() || pattern[0] != '/') return false;
  Node* node = root_.get();
  std::vector<std::string> names;
  std::string_view rest = pattern.substr(1);
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view segment = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    // Refuses "/a//b" and "/a/"; "/" alone skips the loop and registers on the root.
    if (segment.empty() || (slash != std::string_view::npos && rest.empty())) return false;
    if (segment.front() == '{') {
      if (segment.size() < 3 || segment.back() != '}') return false;
      names.emplace_back(segment.substr(1, segment.size() - 2));
      // Patterns share this child whatever their parameter is called: "/u/{id}" and "/u/{name}/x"
      // pass through the same node, which is why names are kept per entry.
      if (!node->param) node->param = std::make_unique<Node>();
      node = node->param.get();
    } else {
      if (segment.find_first_of("{}") != std::string_view::npos) return false;
      auto& child = node->fixed[std::string(segment)];
      if (!child) child = std::make_unique<Node>();
      node = child.get();
    }
  }
  // A second route for the same method and shape is refused, even with other parameter names.
  if (node->find(method)) return false;
  node->entries.push_back(
      {Route{std::move(method), std::string(pattern), options, std::move(handler)},
       std::move(names)});
  return true;
}

// Depth-first over the segments, fixed children before the parameter child.
// Returns true as soon as a node answering the method is found; otherwise
// remembers the first node whose path matched, for a 405.
bool Router::search(const Node& node, size_t i, Search& s) {
  if (i == s.segments.size()) {
    // A node that is only a step towards longer patterns does not count as a matched path.
    if (node.entries.empty()) return false;
    if (node.answering(s.method)) {
      s.node = &node;
      s.nodeValues = s.values;
      return true;
    }
    if (!s.node) {
      s.node = &node;
      s.nodeValues = s.values;
    }
    return false;
  }
  const std::string& segment = s.segments[i];
  if (auto it = node.fixed.find(segment); it != node.fixed.end()) {
    // A fixed match that lacks the method does not end the search: with POST "/u/me" and GET
    // "/u/{id}", GET on "/u/me" reaches the second with id "me".
    if (search(*it->second, i + 1, s)) return true;
  }
  if (node.param && !segment.empty()) {
    s.values.push_back(segment);
    if (search(*node.param, i + 1, s)) return true;
    s.values.pop_back();
  }
  return false;
}

Router::Match Router::match(std::string_view method,
                            const std::vector<std::string>& segments) const {
  Search s{method, segments, {}, nullptr, {}};
  Match m;
  bool found = search(*root_, 0, s);
  if (!s.node) return m;
  if (!found) {
    m.kind = Match::Kind::kMethodNotAllowed;
    for (const auto& e : s.node->entries) {
      m.allowed.push_back(e.route.method);
      // HEAD is listed with GET because answering falls back to it, unless a HEAD route will list
      // itself.
      if (e.route.method == "GET" && !s.node->find("HEAD")) m.allowed.push_back("HEAD");
    }
    return m;
  }
  const Node::Entry* entry = s.node->answering(method);
  m.kind = Match::Kind::kFound;
  // Points into the node's vector, so adding another route to that node may invalidate it.
  m.route = &entry->route;
  // Names and values were both collected from left to right, so equal positions belong together.
  for (size_t i = 0; i < entry->paramNames.size() && i < s.nodeValues.size(); ++i) {
    m.params.emplace_back(entry->paramNames[i], std::move(s.nodeValues[i]));
  }
  return m;
}

}  // namespace corvexa::server
