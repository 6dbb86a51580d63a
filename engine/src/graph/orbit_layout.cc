/*
 * Places the vertices of a graph on orbits around a central one and writes the result as JSON. A
 * breadth-first walk numbers the children of each parent, surplus children are folded into a "+N"
 * vertex, the sibling order of the last call is restored, and the numbers become angles around the
 * parent. LayoutMemory carries order and positions from one call to the next, so one map must keep
 * passing the same memory. Parents stand before their children in the working lists, and both
 * filtering and placing depend on that.
 */
#include "corvexa/engine/graph/orbit_layout.h"

#include <cmath>
#include <deque>
#include <map>
#include <unordered_set>

namespace corvexa::graph {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kGolden = 1.618;

double degreesToRadians(double a) { return a * kPi / 180; }

// The first drawn slot of a parent's children: 1 for the central vertex, 2
// for the others (slot 1 faces their own parent).
int firstSlot(int childDepth) { return childDepth > 1 ? 2 : 1; }

}  // namespace

OrbitLayout layoutOrbits(DirectedGraph& graph, const std::string& centralId,
                         const FractalConfig& config, LayoutMemory& memory, IdSource& ids) {
  OrbitLayout layout;
  layout.centralId = centralId;

  // 1. Remember the last layout.
  for (const auto& v : memory.lastDrawn) memory.records[v.vertex.id] = v;

  // 2. Walk the tree, numbering each parent's children. Visited vertices are
  // referred to, not copied: only the drawn ones become laid-out records.
  struct Visit {
    Vertex* vertex;
    int nChild = 0;
    bool drawn = false;
  };
  std::vector<Visit> visited;
  std::deque<Vertex> groupVertices;  // stable addresses
  // Last slot number given out under a parent. For the central vertex that is its number of
  // children; for others it is one more, as their slots start at 2.
  std::unordered_map<std::string, int> count;
  std::vector<SiblingGroup> groups;
  std::unordered_map<std::string, size_t> groupOf;  // parent -> index in groups
  std::unordered_map<std::string, size_t> indexOf;  // vertex -> index in visited
  visited.reserve(graph.size());
  indexOf.reserve(graph.size());
  graph.constructBfsTree(centralId, [&](Vertex& v) {
    Visit visit{&v};
    const int depth = v.bfsDepth.value_or(0);
    if (v.bfsParent) {
      const std::string& p = *v.bfsParent;
      auto it = count.find(p);
      if (it == count.end()) {
        count.emplace(p, firstSlot(depth));
        visit.nChild = firstSlot(depth);
        groupOf.emplace(p, groups.size());
        groups.push_back({p, depth, {v.id}});
      } else {
        visit.nChild = ++it->second;
        // Below the first level only slots 2 to 5 are listed. A parent there with seven children
        // hands out slots 2 to 8, so it has four listed members and a count of 8.
        if (depth <= 1 || visit.nChild < 6) groups[groupOf[p]].nodes.push_back(v.id);
      }
    }
    // Surplus vertices are recorded but not drawn; what hangs below them is dropped later, when
    // their parent isn't among the kept.
    visit.drawn = depth <= config.maxDepthToVisualise && (depth <= 1 || visit.nChild < 6);
    indexOf.emplace(v.id, visited.size());
    visited.push_back(visit);
  });
  // The walk reached nothing, so only the drawn list is cleared; records and sibling order stay
  // for a later call.
  if (visited.empty()) {
    memory.lastDrawn.clear();
    return layout;
  }

  // 3. A "+N" group vertex for every parent below the first level with more
  // than four children.
  for (auto& g : groups) {
    if (g.depth <= 1 || g.depth > config.maxDepthToVisualise) continue;
    const int total = count[g.parentId];
    const int members = static_cast<int>(g.nodes.size());
    // The 1 stands for the slot facing the parent's own parent. With seven children, 4 + 1 is
    // below 8 and the name becomes +3; with four, 5 equals 5 and no group is made.
    if (members + 1 >= total) continue;
    Vertex& v = groupVertices.emplace_back();
    // The id is new in each layout, so a group vertex finds no former place or record: it stays
    // last among its siblings and gets no spiral.
    v.id = ids.uuid4();
    v.name = "+" + std::to_string(total - 1 - members);
    v.splitName = splitName(v.name);
    v.color = "accent";
    v.type = VertexType::kGroup;
    v.vizNodeType = VizNodeType::kCircle;
    v.isGroupNode = true;
    v.bfsDepth = g.depth;
    v.bfsParent = g.parentId;
    indexOf.emplace(v.id, visited.size());
    g.nodes.push_back(v.id);
    // Slot 6 closes the ring of six: slot 1 faces inward and 2 to 5 hold the listed children.
    visited.push_back({&v, 6, true});
  }

  // 4. Keep the sibling order of the last layout: members that stay keep
  // their order, newcomers follow, and the parent's own former parent leads.
  std::unordered_map<std::string, const SiblingGroup*> lastByParent;
  for (const auto& g : memory.lastGroups) lastByParent.emplace(g.parentId, &g);
  for (auto& g : groups) {
    auto record = memory.records.find(g.parentId);
    auto last = lastByParent.find(g.parentId);
    // A parent without a record or a former group keeps the walk's order.
    if (record == memory.records.end() || last == lastByParent.end()) continue;
    const std::string formerParent = record->second.vertex.bfsParent.value_or("");
    std::unordered_set<std::string> now(g.nodes.begin(), g.nodes.end());
    std::unordered_set<std::string> before(last->second->nodes.begin(), last->second->nodes.end());
    std::vector<std::string> order;
    for (const auto& id : last->second->nodes) {
      if (now.count(id)) order.push_back(id);
    }
    for (const auto& id : g.nodes) {
      if (before.count(id)) continue;
      // When the centre moves from A to its child B, which had children of its own, A becomes a
      // child of B and takes B's first slot.
      if (!formerParent.empty() && id == formerParent) {
        order.insert(order.begin(), id);
      } else {
        order.push_back(id);
      }
    }
    int slot = firstSlot(g.depth);
    // Renumbering closes the gaps left by members that went, and the group vertex, being last in
    // the order, keeps slot 6.
    for (const auto& id : order) visited[indexOf.at(id)].nChild = slot++;
    g.nodes = std::move(order);
  }
  // Saved after the loop, since lastByParent points into the old groups.
  memory.lastGroups = groups;

  // 6. Keep only vertices whose parent is kept (parents come first).
  std::vector<LaidOutVertex> kept;
  std::unordered_map<std::string, size_t> keptAt;
  for (const Visit& visit : visited) {
    if (!visit.drawn) continue;
    const Vertex& v = *visit.vertex;
    if (v.bfsParent && !keptAt.count(*v.bfsParent)) continue;
    keptAt.emplace(v.id, kept.size());
    LaidOutVertex laid;
    // A copy, so the result doesn't depend on the graph or on groupVertices, which ends with this
    // call.
    laid.vertex = v;
    laid.nChild = visit.nChild;
    kept.push_back(std::move(laid));
  }

  // 7. Place them.
  for (LaidOutVertex& laid : kept) {
    const int depth = laid.depth();
    if (!laid.vertex.bfsParent) {
      laid.x = config.width / 2;
      laid.y = config.height / 2;
    } else {
      const LaidOutVertex& parent = kept[keptAt.at(*laid.vertex.bfsParent)];
      const int children = count[parent.vertex.id];
      // Turns slot 1 back toward the parent's own parent: a parent at 90 degrees starts its slots
      // at 270, so with three children, four slots in all, slot 2 lies at 360. The central vertex
      // has no alpha and starts at 0.
      const double offset = parent.alpha ? std::fmod(*parent.alpha + 180, 360) : 0;
      const int slots = depth > 1 && children > 6 ? 6 : children;
      laid.alpha = offset + (laid.nChild - 1) * 360.0 / slots;
      // Beyond five children the first orbit widens: eleven children give 1 + orbitScalingFactor.
      const double s =
          depth == 1 && children > 5 ? 1 + config.orbitScalingFactor * (children - 5) / 6 : 1;
      laid.Rorbit = config.ROrbit0 * s / std::pow(config.FractalConstantROrbit, depth - 1);
      const double a = degreesToRadians(*laid.alpha);
      laid.x = parent.x + laid.Rorbit * std::cos(a);
      laid.y = parent.y + laid.Rorbit * std::sin(a);
    }
    laid.radius = config.nodeRadius(depth);
    if (laid.vertex.vizNodeType == VizNodeType::kRectangle) {
      laid.width = 2.2 * laid.radius;
      laid.height = laid.width / kGolden;
    } else {
      laid.width = laid.height = 2 * laid.radius;
    }
  }

  // 8. The drawn list, with what drawing needs: orbits and the way there.
  memory.lastDrawn.clear();
  for (const LaidOutVertex& laid : kept) {
    memory.lastDrawn.push_back(laid);
    DrawnVertex d;
    d.laid = laid;
    const int depth = laid.depth();
    auto c = count.find(laid.vertex.id);
    // Takes off the inward slot counted for vertices below the centre. Children folded away or too
    // deep to draw are included.
    d.children = c == count.end() ? 0 : c->second - (depth >= 1 ? 1 : 0);
    d.drawRadius = laid.radius * (laid.vertex.addButton ? config.addButtonNodeSizeFactor : 1);
    d.orbitRadius = config.orbitRadius(depth, d.children);
    d.orbitStroke = config.orbitStroke(depth);
    d.orbitOpacity = depth == 0 || ((depth == 1 || depth == 2) && d.children > 0) ? 1 : 0;
    if (laid.alpha && *laid.alpha != 0 && laid.vertex.bfsParent) {
      // This layout enters records at the start of the next call, so these are still the earlier
      // positions. A spiral is made only if the vertex had the same parent then.
      auto before = memory.records.find(laid.vertex.id);
      auto parentBefore = memory.records.find(*laid.vertex.bfsParent);
      if (before != memory.records.end() && parentBefore != memory.records.end() &&
          before->second.vertex.bfsParent == laid.vertex.bfsParent && before->second.alpha) {
        Spiral s;
        s.fromAlpha = *before->second.alpha;
        s.delta = std::fmod(*laid.alpha - s.fromAlpha + 180, 360) - 180;
        s.fromRorbit = before->second.Rorbit;
        s.parentFromX = parentBefore->second.x;
        s.parentFromY = parentBefore->second.y;
        d.spiral = s;
      }
    }
    layout.vertices.push_back(std::move(d));
  }
  return layout;
}

// Enums go out as their integer values, so reordering them changes the output. Icon, bfsParent,
// alpha and spiral are left out when unset, not written as null.
void writeOrbitLayout(json::Writer& w, const OrbitLayout& layout) {
  w.StartObject();
  w.Key("centralId");
  w.String(layout.centralId);
  w.Key("vertices");
  w.StartArray();
  for (const auto& d : layout.vertices) {
    const LaidOutVertex& l = d.laid;
    const Vertex& v = l.vertex;
    w.StartObject();
    w.Key("id");
    w.String(v.id);
    w.Key("name");
    w.String(v.name);
    w.Key("splitName");
    writeNameLines(w, v.splitName);
    // The label's lines: an empty name shows "Unnamed".
    w.Key("labelLines");
    writeNameLines(w, v.name.empty() ? splitName("Unnamed") : v.splitName);
    w.Key("color");
    w.String(v.color);
    w.Key("updatedAt");
    w.Int64(v.updatedAt);
    w.Key("thumbnail");
    w.String(v.thumbnail);
    w.Key("type");
    w.Int(static_cast<int>(v.type));
    w.Key("vizNodeType");
    w.Int(static_cast<int>(v.vizNodeType));
    if (v.icon) {
      w.Key("icon");
      writeSvgIcon(w, *v.icon);
    }
    w.Key("isGroupNode");
    w.Bool(v.isGroupNode);
    w.Key("addButton");
    w.Bool(v.addButton);
    if (v.bfsParent) {
      w.Key("bfsParent");
      w.String(*v.bfsParent);
    }
    w.Key("bfsDepth");
    w.Int(l.depth());
    w.Key("position");
    w.StartObject();
    w.Key("x");
    w.Double(l.x);
    w.Key("y");
    w.Double(l.y);
    w.EndObject();
    if (l.alpha) {
      w.Key("alpha");
      w.Double(*l.alpha);
    }
    w.Key("Rorbit");
    w.Double(l.Rorbit);
    w.Key("radius");
    w.Double(l.radius);
    w.Key("nChild");
    w.Int(l.nChild);
    w.Key("width");
    w.Double(l.width);
    w.Key("height");
    w.Double(l.height);
    w.Key("drawRadius");
    w.Double(d.drawRadius);
    w.Key("children");
    w.Int(d.children);
    w.Key("orbit");
    w.StartObject();
    w.Key("radius");
    w.Double(d.orbitRadius);
    w.Key("stroke");
    w.Double(d.orbitStroke);
    w.Key("opacity");
    w.Double(d.orbitOpacity);
    w.EndObject();
    if (d.spiral) {
      w.Key("spiral");
      w.StartObject();
      w.Key("fromAlpha");
      w.Double(d.spiral->fromAlpha);
      w.Key("delta");
      w.Double(d.spiral->delta);
      w.Key("fromRorbit");
      w.Double(d.spiral->fromRorbit);
      w.Key("parentFrom");
      w.StartObject();
      w.Key("x");
      w.Double(d.spiral->parentFromX);
      w.Key("y");
      w.Double(d.spiral->parentFromY);
      w.EndObject();
      w.EndObject();
    }
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
}

}  // namespace corvexa::graph
