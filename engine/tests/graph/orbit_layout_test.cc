#include "corvexa/engine/graph/orbit_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "corvexa/engine/graph/orbit_map.h"

namespace corvexa::graph {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The settings every caller of the node map uses.
FractalConfig callersConfig(bool addButton) {
  json::Document overlay;
  overlay.Parse(R"({"RNode0":80,"ROrbit0":260,"orbitStrokeWidth":8})");
  FractalConfig c = FractalConfig::withOverrides(overlay);
  c.hasAddBtn = addButton;
  return c;
}

std::vector<VizNodeInput> inputs(const std::vector<std::string>& ids) {
  std::vector<VizNodeInput> out;
  for (const auto& id : ids) {
    VizNodeInput n;
    n.id = id;
    n.name = id;
    out.push_back(n);
  }
  return out;
}

std::vector<VizRelationInput> relations(
    const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::vector<VizRelationInput> out;
  for (const auto& [s, t] : pairs) out.push_back({"r", s, t});
  return out;
}

std::map<std::string, DrawnVertex> byId(const OrbitLayout& layout) {
  std::map<std::string, DrawnVertex> m;
  for (const auto& d : layout.vertices) m[d.laid.vertex.id] = d;
  return m;
}

void expectAt(const DrawnVertex& d, double x, double y, const std::string& what) {
  EXPECT_NEAR(d.laid.x, x, 1e-9) << what;
  EXPECT_NEAR(d.laid.y, y, 1e-9) << what;
}

TEST(OrbitLayout, DerivedSizesPerDepth) {
  FractalConfig c = callersConfig(true);
  struct Row {
    int depth;
    double radius, orbit, stroke;
  } rows[] = {{0, 80, 260, 8}, {1, 47.06, 110.17, 3.39}, {2, 21.60, 46.68, 1.44}, {3, 8.99, 0, 0}};
  for (const auto& r : rows) {
    EXPECT_NEAR(c.nodeRadius(r.depth), r.radius, 0.005) << r.depth;
    if (r.orbit == 0) continue;  // not drawn
    EXPECT_NEAR(c.orbitRadius(r.depth, 0), r.orbit, 0.005) << r.depth;
    EXPECT_NEAR(c.orbitStroke(r.depth), r.stroke, 0.005) << r.depth;
  }
  // Six children of the centre widen its orbit by 1.212, eleven by 2.27.
  EXPECT_NEAR(c.orbitRadius(0, 6), 315.03, 0.01);
  EXPECT_NEAR(c.orbitRadius(0, 11) / 260, 2.27, 1e-9);
}

TEST(OrbitLayout, HandComputedSlotsForASmallTree) {
  // c - a, c - b; a - d, a - e; the add button hangs from c last.
  OrbitMap map(callersConfig(true), 1, [] { return int64_t{0}; });
  auto layout = map.create(inputs({"c", "a", "b", "d", "e"}),
                           relations({{"c", "a"}, {"c", "b"}, {"a", "d"}, {"a", "e"}}), "c");
  ASSERT_TRUE(layout);
  auto v = byId(*layout);
  ASSERT_EQ(v.size(), 6u);
  expectAt(v["c"], 600, 350, "centre");
  // Three children of the centre, 120° apart, the first pointing right.
  expectAt(v["a"], 860, 350, "a");
  expectAt(v["b"], 600 + 260 * std::cos(2 * kPi / 3), 350 + 260 * std::sin(2 * kPi / 3), "b");
  const DrawnVertex* buttonPtr = nullptr;
  for (const auto& d : layout->vertices) {
    if (d.laid.vertex.addButton) buttonPtr = &d;
  }
  ASSERT_NE(buttonPtr, nullptr);
  const DrawnVertex& button = *buttonPtr;
  EXPECT_EQ(button.laid.vertex.bfsParent, "c");
  EXPECT_DOUBLE_EQ(*button.laid.alpha, 240);
  // a's two children take slots 2 and 3 of three, measured from the way back
  // to c (180°): 300° and 420°.
  const double r1 = 260 / 2.36;
  EXPECT_DOUBLE_EQ(*v["d"].laid.alpha, 300);
  EXPECT_DOUBLE_EQ(*v["e"].laid.alpha, 420);
  expectAt(v["d"], 860 + r1 * std::cos(300 * kPi / 180), 350 + r1 * std::sin(300 * kPi / 180), "d");
  EXPECT_EQ(v["d"].laid.nChild, 2);
  EXPECT_NEAR(v["d"].laid.radius, 21.60, 0.005);
  // Orbits: shown round the centre and round a, which has children.
  EXPECT_EQ(v["c"].orbitOpacity, 1);
  EXPECT_EQ(v["a"].orbitOpacity, 1);
  EXPECT_EQ(v["b"].orbitOpacity, 0);
  EXPECT_EQ(v["a"].children, 2);
}

// A tree: root - p, and p with `k` children.
OrbitLayout parentWithChildren(int k) {
  std::vector<std::string> ids{"root", "p"};
  std::vector<std::pair<std::string, std::string>> pairs{{"root", "p"}};
  for (int i = 0; i < k; ++i) {
    ids.push_back("k" + std::to_string(i));
    pairs.emplace_back("p", ids.back());
  }
  OrbitMap map(callersConfig(false), 1, [] { return int64_t{0}; });
  return *map.create(inputs(ids), relations(pairs), "root");
}

TEST(OrbitLayout, ADeeperParentShowsFourChildrenAndAGroupVertex) {
  struct Case {
    int children;
    int drawnChildren;
    const char* group;  // "" for none
    std::vector<double> alphas;
  } cases[] = {
      {1, 1, "", {360}},
      {3, 3, "", {270, 360, 450}},
      {4, 4, "", {252, 324, 396, 468}},
      {5, 4, "+1", {240, 300, 360, 420, 480}},
      {9, 4, "+5", {240, 300, 360, 420, 480}},
  };
  for (const auto& c : cases) {
    OrbitLayout layout = parentWithChildren(c.children);
    std::vector<double> alphas;
    std::string group;
    int drawn = 0;
    for (const auto& d : layout.vertices) {
      if (d.laid.vertex.bfsParent != "p") continue;
      alphas.push_back(*d.laid.alpha);
      if (d.laid.vertex.isGroupNode) {
        group = d.laid.vertex.name;
        EXPECT_EQ(d.laid.nChild, 6);
        EXPECT_EQ(d.laid.vertex.splitName, (std::vector<NameLine>{{group, 1}}));
      } else {
        ++drawn;
      }
    }
    EXPECT_EQ(drawn, c.drawnChildren) << c.children;
    EXPECT_EQ(group, c.group) << c.children;
    ASSERT_EQ(alphas.size(), c.alphas.size()) << c.children;
    for (size_t i = 0; i < alphas.size(); ++i)
      EXPECT_NEAR(alphas[i], c.alphas[i], 1e-9) << c.children;
  }
}

TEST(OrbitLayout, OnlyThreeLevelsAreDrawn) {
  OrbitMap map(callersConfig(false), 1, [] { return int64_t{0}; });
  auto layout = map.create(inputs({"a", "b", "c", "d", "e"}),
                           relations({{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "e"}}), "a");
  std::vector<std::string> ids;
  for (const auto& d : layout->vertices) ids.push_back(d.laid.vertex.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(OrbitLayout, RecentringPutsTheFormerCentreFirstAndKeepsSiblingOrder) {
  OrbitMap map(callersConfig(true), 1, [] { return int64_t{0}; });
  auto first = map.create(inputs({"c", "a", "b", "d", "e"}),
                          relations({{"c", "a"}, {"c", "b"}, {"a", "d"}, {"a", "e"}}), "c");
  ASSERT_TRUE(first);
  auto second = map.updateCentralVertexOutside("a");
  ASSERT_TRUE(second);
  auto v = byId(*second);
  expectAt(v["a"], 600, 350, "new centre");
  // Former centre in slot 1 (0°), then a's own children in their order, then
  // the add button.
  EXPECT_DOUBLE_EQ(*v["c"].laid.alpha, 0);
  EXPECT_DOUBLE_EQ(*v["d"].laid.alpha, 90);
  EXPECT_DOUBLE_EQ(*v["e"].laid.alpha, 180);
  for (const auto& d : second->vertices) {
    if (d.laid.vertex.addButton) {
      EXPECT_DOUBLE_EQ(*d.laid.alpha, 270);
    }
  }
  // d keeps its parent, so it travels along a's orbit from where it was.
  ASSERT_TRUE(v["d"].spiral);
  EXPECT_DOUBLE_EQ(v["d"].spiral->fromAlpha, 300);
  EXPECT_NEAR(v["d"].spiral->fromRorbit, 260 / 2.36, 1e-9);
  EXPECT_DOUBLE_EQ(v["d"].spiral->parentFromX, 860);
  EXPECT_DOUBLE_EQ(v["d"].spiral->delta, std::fmod(90.0 - 300 + 180, 360) - 180);
  // c changed parent (it had none): a straight move.
  EXPECT_FALSE(v["c"].spiral);
  // b is now c's child, at depth 2, on slot 2 of c's orbit.
  EXPECT_EQ(v["b"].laid.depth(), 2);
  EXPECT_EQ(v["b"].laid.nChild, 2);

  // Back to c: a takes its old first slot again, before b.
  auto third = map.updateCentralVertexOutside("c");
  auto w = byId(*third);
  EXPECT_DOUBLE_EQ(*w["a"].laid.alpha, 0);
  EXPECT_DOUBLE_EQ(*w["b"].laid.alpha, 120);
}

TEST(OrbitLayout, ACentralIdOutsideTheStoreDrawsNothing) {
  DirectedGraph g;
  LayoutMemory memory;
  IdSource ids;
  EXPECT_TRUE(layoutOrbits(g, "nope", callersConfig(false), memory, ids).vertices.empty());
}

}  // namespace
}  // namespace corvexa::graph
