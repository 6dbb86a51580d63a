/*
 * Drives the mosaic through its life: create() orders the tiles by item count, sizes them and
 * gives them starting places, tick() moves them step by step until it returns false, and
 * updateData() swaps the data of an existing mosaic. Starting places are checked before the first
 * tick and packing only after a run has ended, so the order of calls inside a test matters.
 * Coordinates are tile centres on a 1200 by 700 area with its middle at 600, 350.
 */
#include "corvexa/engine/graph/area_mosaic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace corvexa::graph {
namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<AreaVisualisationNode> tilesWithCounts(const std::vector<double>& counts) {
  std::vector<AreaVisualisationNode> out;
  for (size_t i = 0; i < counts.size(); ++i) {
    AreaVisualisationNode t;
    t.id = "area" + std::to_string(i);
    t.name = "Area " + std::to_string(i);
    t.nodeCount = counts[i];
    out.push_back(t);
  }
  return out;
}

// Looks tiles up by id because their order in the list changes with the counts. A missing id fails
// the test, but a reference must still be returned, so the list may not be empty.
const MosaicTile& tile(const AreaMosaic& m, const std::string& id) {
  for (const auto& t : m.tiles()) {
    if (t->data.id == id) return *t;
  }
  ADD_FAILURE() << "no tile " << id;
  return *m.tiles().front();
}

TEST(AreaMosaic, TileWidths) {
  // In the range 1..3 the width grows linearly: 2 lies halfway, so 192.2 is midway between 184.4
  // and 200. In 0..50 the expected widths follow a logarithm: 5 among 12 tiles gives 109 + 91 × ln
  // 6 / ln 51 = 150.47. When the lowest and highest count are equal, the width is 135 for 1 tile
  // and for 30.
  struct Case {
    double count, lo, hi;
    size_t n;
    double width;
  } cases[] = {
      {1, 1, 3, 3, 184.4},    {2, 1, 3, 3, 192.2},  {3, 1, 3, 3, 200},  {0, 0, 50, 12, 109},
      {5, 0, 50, 12, 150.47}, {50, 0, 50, 12, 200}, {0, 0, 50, 8, 161}, {5, 0, 50, 8, 178.77},
      {50, 0, 50, 8, 200},    {4, 4, 4, 1, 135},    {7, 7, 7, 30, 135},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(tileWidth(c.count, c.lo, c.hi, c.n), c.width, 0.01)
        << c.count << " of " << c.lo << ".." << c.hi << ", " << c.n << " tiles";
  }
}

TEST(AreaMosaic, LargestStartsInTheMiddleTheNextOnTheFirstRing) {
  AreaMosaic m(1200, 700);
  m.create(tilesWithCounts({1, 2, 3}));
  EXPECT_EQ(m.tiles()[0]->data.id, "area2");
  EXPECT_DOUBLE_EQ(tile(m, "area2").x, 600);
  EXPECT_DOUBLE_EQ(tile(m, "area2").y, 350);
  // Two tiles share the first ring of radius 200, so they sit 180° apart, at 600 + 200 and 600 -
  // 200.
  EXPECT_NEAR(tile(m, "area1").x, 800, 1e-9);  // right
  EXPECT_NEAR(tile(m, "area0").x, 400, 1e-9);  // left
  EXPECT_NEAR(tile(m, "area0").y, 350, 1e-9);
  EXPECT_NEAR(tile(m, "area1").height, 192.2 / 2, 1e-9);
  // The positions array follows the tile list.
  ASSERT_EQ(m.positionCount(), 6u);
  EXPECT_DOUBLE_EQ(m.positions()[0], 600);
}

TEST(AreaMosaic, TilesPastTheRingsStartAtTheOrigin) {
  std::vector<double> counts;
  // Counts fall from 100 to 50, so the input is already in sorted order and area50 comes last.
  for (int i = 0; i < 51; ++i) counts.push_back(100 - i);
  AreaMosaic m(1200, 700);
  m.create(tilesWithCounts(counts));
  const MosaicTile& last = *m.tiles().back();
  EXPECT_EQ(last.data.id, "area50");
  EXPECT_EQ(last.circle, -1);
  EXPECT_EQ(last.x, 0);
  EXPECT_EQ(last.y, 0);
  EXPECT_EQ(m.tiles()[49]->circle, 4);
}

TEST(AreaMosaic, ARunLasts112TicksAndAnEmptyOneNone) {
  AreaMosaic m(1200, 700);
  m.create(tilesWithCounts({3, 1}));
  int ticks = 0;
  while (m.tick()) ++ticks;
  // Counts the calls that returned true; the call after the 112th returns false and ends the loop.
  EXPECT_EQ(ticks, 112);
  EXPECT_FALSE(m.running());

  AreaMosaic empty(0, 0);
  empty.create({});
  EXPECT_FALSE(empty.tick());
  EXPECT_EQ(empty.width(), 1200);
}

// Item counts from a fixed linear congruential sequence.
std::vector<double> seededCounts(size_t n, uint32_t seed) {
  std::vector<double> out;
  for (size_t i = 0; i < n; ++i) {
    // Unsigned arithmetic wraps at 2^32, so a seed gives the same counts on every platform. The
    // shift drops the low bits, which repeat quickly in such a sequence; the remainder keeps
    // counts in 0..39, so ties can occur.
    seed = seed * 1664525u + 1013904223u;
    out.push_back((seed >> 8) % 40);
  }
  return out;
}

TEST(AreaMosaic, PackedTilesDoNotOverlapAreCentredAndTheWidestSitsNearTheMiddle) {
  for (size_t n = 5; n <= 20; ++n) {
    AreaMosaic m(1200, 700);
    m.create(tilesWithCounts(seededCounts(n, static_cast<uint32_t>(n))));
    while (m.tick()) {
    }
    const auto& tiles = m.tiles();
    double mx = 0, my = 0;
    for (const auto& t : tiles) {
      mx += t->x;
      my += t->y;
    }
    mx /= n;
    my /= n;
    EXPECT_NEAR(mx, 600, 1) << n << " tiles";
    EXPECT_NEAR(my, 350, 1) << n << " tiles";
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = i + 1; j < n; ++j) {
        const MosaicTile& a = *tiles[i];
        const MosaicTile& b = *tiles[j];
        // Boxes overlap only if their centres are closer than the added half sizes on both axes;
        // the strict comparison lets edges touch.
        const bool overlap = std::fabs(a.x - b.x) < (a.width + b.width) / 2 &&
                             std::fabs(a.y - b.y) < (a.height + b.height) / 2;
        EXPECT_FALSE(overlap) << n << " tiles: " << a.data.id << " and " << b.data.id;
      }
    }
    // Bigger tiles are pulled harder: the widest sits nearer the centre than
    // the median tile.
    std::vector<double> distances;
    double widest = 0, widestDistance = 0;
    for (const auto& t : tiles) {
      double d = std::hypot(t->x - 600, t->y - 350);
      distances.push_back(d);
      if (t->width > widest) {
        widest = t->width;
        widestDistance = d;
      }
    }
    std::sort(distances.begin(), distances.end());
    // For an even n this is the upper of the two middle distances, such as the fourth nearest of
    // 6.
    EXPECT_LE(widestDistance, distances[n / 2]) << n << " tiles";
  }
}

TEST(AreaMosaic, UpdatesKeepSizesAndPlaceNewTilesOnTheOuterCircle) {
  AreaMosaic m(1200, 700);
  m.create(tilesWithCounts({1, 2, 3}));
  while (m.tick()) {
  }
  const double width = tile(m, "area0").width;
  const double x = tile(m, "area0").x;
  auto next = tilesWithCounts({40, 2, 3, 5});
  next[1].name = "Renamed";
  m.updateData(next, false);
  // area0 gained many items: same size, same place, now first in the list.
  EXPECT_EQ(m.tiles()[0]->data.id, "area0");
  EXPECT_EQ(tile(m, "area0").width, width);
  EXPECT_EQ(tile(m, "area0").x, x);
  EXPECT_EQ(tile(m, "area1").lines[0].text, "Renamed");
  // The new tile waits on the circle of radius 0.35 × 1200, at −22.5°.
  const MosaicTile& added = tile(m, "area3");
  EXPECT_NEAR(added.x, 600 + 420 * std::cos(-22.5 * kPi / 180), 1e-9);
  EXPECT_NEAR(added.y, 350 + 420 * std::sin(-22.5 * kPi / 180), 1e-9);
  EXPECT_FALSE(m.running());

  // A second new tile takes the next of eight places; a rerun packs them all.
  auto more = next;
  more.push_back(tilesWithCounts({0, 0, 0, 0, 1})[4]);
  m.updateData(more, true);
  // The eight places are 45° apart, and no tick has run yet, so area4 still stands where it was
  // put.
  EXPECT_NEAR(tile(m, "area4").y, 350 + 420 * std::sin(22.5 * kPi / 180), 1e-9);
  EXPECT_TRUE(m.running());
  while (m.tick()) {
  }
  EXPECT_LT(std::hypot(tile(m, "area3").x - 600, tile(m, "area3").y - 350), 420);

  // A tile no longer listed is gone.
  m.updateData(tilesWithCounts({1}), false);
  EXPECT_EQ(m.tiles().size(), 1u);
  EXPECT_EQ(m.positionCount(), 2u);
}

}  // namespace
}  // namespace corvexa::graph
