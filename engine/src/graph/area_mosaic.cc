/*
 * Places area tiles on a surface, larger counts nearer the middle, and lets a force simulation
 * settle them. create lays the tiles on fixed rings and updateData merges a later list into what
 * is shown. A run then advances by calls to tick until it returns false. tiles_ is the shown list
 * in sorted order and simulated_ is the list the current run moves; they share the tile objects,
 * so motion reaches positions_ and writeTiles.
 */
#include "corvexa/engine/graph/area_mosaic.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "point_quadtree.h"

namespace corvexa::graph {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDefaultWidth = 1200;
constexpr double kDefaultHeight = 700;
constexpr double kAlphaMin = 0.001;
// Each tick multiplies alpha by 1 - 0.06 = 0.94. Starting from 1, it falls below kAlphaMin on the
// 112th tick, which ends the run.
constexpr double kAlphaDecay = 0.06;
constexpr double kVelocityFactor = 0.8;
constexpr double kCollisionStrength = 0.05;

struct Ring {
  double radius;
  int capacity;
};
constexpr Ring kRings[] = {{0, 1}, {200, 4}, {400, 10}, {600, 15}, {800, 20}};

// The sort is stable, so equal counts keep their incoming order. index is rewritten to match.
void sortByCount(std::vector<std::shared_ptr<MosaicTile>>& tiles) {
  std::stable_sort(tiles.begin(), tiles.end(), [](const auto& a, const auto& b) {
    return a->data.nodeCount > b->data.nodeCount;
  });
  for (size_t i = 0; i < tiles.size(); ++i) tiles[i]->index = static_cast<int>(i);
}

void countRange(const std::vector<AreaVisualisationNode>& tiles, double& lo, double& hi) {
  lo = INFINITY;
  hi = -INFINITY;
  for (const auto& t : tiles) {
    lo = std::min(lo, t.nodeCount);
    hi = std::max(hi, t.nodeCount);
  }
}

}  // namespace

// Maps a count to a width from base, for lo, up to MAX_AREA_SIZE, for hi. A spread under 5 shrinks
// the 0.3 share: with lo 2, hi 4 and at most ten tiles, base lies 0.3 * 2/5 = 0.12 of the range
// below the maximum.
double tileWidth(double c, double lo, double hi, size_t n) {
  // Equal bounds would make the divisions below 0 / 0.
  if (lo == hi) return (MIN_AREA_SIZE + MAX_AREA_SIZE) / 2;
  const double range = MAX_AREA_SIZE - MIN_AREA_SIZE;
  const double effective = range * std::min(1.0, (hi - lo) / 5);
  const double base = n <= 10 ? MAX_AREA_SIZE - 0.3 * effective : MIN_AREA_SIZE + 0.3 * effective;
  if (hi <= 10) return base + (c - lo) / (hi - lo) * (MAX_AREA_SIZE - base);
  // Larger counts are compared by logarithm, and the + 1 admits a count of 0. With lo 0 and hi 99,
  // a count of 9 gives (1 - 0) / (2 - 0) = 0.5, halfway.
  return base + (std::log10(c + 1) - std::log10(lo + 1)) /
                    (std::log10(hi + 1) - std::log10(lo + 1)) * (MAX_AREA_SIZE - base);
}

AreaMosaic::AreaMosaic(double width, double height)
    : width_(width > 0 ? width : kDefaultWidth), height_(height > 0 ? height : kDefaultHeight) {}

void AreaMosaic::create(std::vector<AreaVisualisationNode> records) {
  double lo, hi;
  countRange(records, lo, hi);
  tiles_.clear();
  for (auto& r : records) {
    auto t = std::make_shared<MosaicTile>();
    t->lines = splitName(r.name.empty() ? "Unnamed" : r.name);
    t->data = std::move(r);
    tiles_.push_back(std::move(t));
  }
  sortByCount(tiles_);
  const size_t n = tiles_.size();
  size_t next = 0;
  for (int ring = 0; ring < static_cast<int>(std::size(kRings)) && next < n; ++ring) {
    const Ring& r = kRings[ring];
    const size_t m = std::min<size_t>(r.capacity, n - next);
    // A ring that is not full spreads its tiles by skipping places. With 8 tiles, the third ring
    // gets 3 for 10 places: step is 10 / 3 = 3, and places 0, 3 and 6 give 0, 108 and 216 degrees.
    const int step = m == static_cast<size_t>(r.capacity) ? 1 : r.capacity / static_cast<int>(m);
    for (size_t i = 0; i < m; ++i, ++next) {
      MosaicTile& t = *tiles_[next];
      t.circle = ring;
      t.angleIndex = static_cast<int>(i) * step;
      const double a = static_cast<double>(t.angleIndex) / r.capacity * 2 * kPi;
      t.x = width_ / 2 + r.radius * std::cos(a);
      t.y = height_ / 2 + r.radius * std::sin(a);
    }
  }
  // Past the rings, tiles start at the surface's origin.
  for (auto& t : tiles_) {
    t->width = tileWidth(t->data.nodeCount, lo, hi, n);
    t->height = t->width / 2;
  }
  simulated_ = tiles_;
  startSimulation();
  refreshPositions();
}

// Tiles are matched by id. A known tile keeps its object, position and size; a new one is sized
// from the current range. Without rerun, simulated_ keeps its former list, and a run in progress
// goes on with it.
void AreaMosaic::updateData(std::vector<AreaVisualisationNode> records, bool rerun) {
  double lo, hi;
  countRange(records, lo, hi);
  const size_t n = records.size();
  std::unordered_map<std::string, std::shared_ptr<MosaicTile>> shown;
  for (const auto& t : tiles_) shown.emplace(t->data.id, t);
  std::vector<std::shared_ptr<MosaicTile>> next;
  for (auto& r : records) {
    auto it = shown.find(r.id);
    if (it != shown.end()) {
      auto t = it->second;
      t->vx = t->vy = 0;
      t->lines = splitName(r.name.empty() ? "Unnamed" : r.name);
      t->data = std::move(r);
      next.push_back(std::move(t));
      continue;
    }
    auto t = std::make_shared<MosaicTile>();
    t->width = tileWidth(r.nodeCount, lo, hi, n);
    t->height = t->width / 2;
    const double radius = 0.35 * std::max(width_, height_);
    // New tiles take eight directions in turn, starting at -22.5, 22.5 and 67.5 degrees; the ninth
    // is back at -22.5. The counter is a member, so the turn carries on across calls.
    const double a = ((addedAfterCreation_ % 8) * 45.0 - 22.5) * kPi / 180;
    ++addedAfterCreation_;
    t->x = width_ / 2 + radius * std::cos(a);
    t->y = height_ / 2 + radius * std::sin(a);
    t->lines = splitName(r.name.empty() ? "Unnamed" : r.name);
    t->data = std::move(r);
    next.push_back(std::move(t));
  }
  tiles_ = std::move(next);
  sortByCount(tiles_);
  if (rerun) {
    simulated_ = tiles_;
    startSimulation();
  }
  refreshPositions();
}

// boxes_ and strengths_ run parallel to simulated_ by index, so they must be rebuilt whenever that
// list is replaced.
void AreaMosaic::startSimulation() {
  boxes_.clear();
  strengths_.clear();
  for (const auto& t : simulated_) {
    const double hw = 1.05 * t->width / 2 + 3;
    const double hh = 1.05 * t->height / 2 + 5;
    boxes_.push_back({-hw, hw, -hh, hh});
    // A width of 200 gives 0.07; below about 86 the floor of 0.03 applies.
    strengths_.push_back(std::max(0.07 * t->width / 200, 0.03));
  }
  alpha_ = 1;
  running_ = !simulated_.empty();
}

// The tick that takes alpha under the limit still moves the tiles and returns true; the next one
// returns false.
bool AreaMosaic::tick() {
  if (!running_) return false;
  alpha_ += (0 - alpha_) * kAlphaDecay;
  collide();
  // Centre: move every tile so that their mean is the surface's centre.
  const size_t n = simulated_.size();
  double sx = 0, sy = 0;
  for (const auto& t : simulated_) {
    sx += t->x;
    sy += t->y;
  }
  // n is above 0 here, since startSimulation sets running_ only for a non-empty list.
  sx = sx / n - width_ / 2;
  sy = sy / n - height_ / 2;
  for (auto& t : simulated_) {
    t->x -= sx;
    t->y -= sy;
  }
  // Pulls towards the centre, then friction and motion.
  for (size_t i = 0; i < n; ++i) {
    MosaicTile& t = *simulated_[i];
    t.vx += (width_ / 2 - t.x) * strengths_[i] * alpha_;
  }
  for (size_t i = 0; i < n; ++i) {
    MosaicTile& t = *simulated_[i];
    t.vy += (height_ / 2 - t.y) * strengths_[i] * alpha_;
  }
  for (auto& t : simulated_) {
    t->vx *= kVelocityFactor;
    t->x += t->vx;
    t->vy *= kVelocityFactor;
    t->y += t->vy;
  }
  if (alpha_ < kAlphaMin) running_ = false;
  refreshPositions();
  return true;
}

// Pushes overlapping boxes apart by changing velocities alone; tick turns these into motion later.
// Boxes are tested at x + vx and y + vy, where the tiles are heading.
void AreaMosaic::collide() {
  const size_t n = simulated_.size();
  std::vector<PointQuadtree::Point> probes;
  probes.reserve(n * 5);
  for (size_t i = 0; i < n; ++i) {
    const MosaicTile& t = *simulated_[i];
    const Box& b = boxes_[i];
    const double px = t.x + t.vx, py = t.y + t.vy;
    const int owner = static_cast<int>(i);
    probes.push_back({px + (b.x0 + b.x1) / 2, py + (b.y0 + b.y1) / 2, owner});
    probes.push_back({px + b.x0, py + b.y0, owner});
    probes.push_back({px + b.x1, py + b.y0, owner});
    probes.push_back({px + b.x0, py + b.y1, owner});
    probes.push_back({px + b.x1, py + b.y1, owner});
  }
  PointQuadtree tree;
  tree.build(probes);

  for (size_t a = 0; a < n; ++a) {
    MosaicTile& A = *simulated_[a];
    const Box& ba = boxes_[a];
    const double wA = ba.x1 - ba.x0, hA = ba.y1 - ba.y0;
    for (int probe = 0; probe < 5; ++probe) {
      const double ax0 = A.x + A.vx + ba.x0, ax1 = A.x + A.vx + ba.x1;
      const double ay0 = A.y + A.vy + ba.y0, ay1 = A.y + A.vy + ba.y1;
      tree.visit([&](const PointQuadtree::Node& node, double qx0, double qy0, double qx1,
                     double qy1) {
        if (!node.internal) {
          const int b = tree.point(node.point).owner;
          if (b != static_cast<int>(a)) {
            MosaicTile& B = *simulated_[b];
            const Box& bb = boxes_[b];
            // Earlier pushes may have changed the velocities since the visit began, so the boxes
            // are computed again.
            const double aL = A.x + A.vx + ba.x0, aR = A.x + A.vx + ba.x1;
            const double aT = A.y + A.vy + ba.y0, aB = A.y + A.vy + ba.y1;
            const double bL = B.x + B.vx + bb.x0, bR = B.x + B.vx + bb.x1;
            const double bT = B.y + B.vy + bb.y0, bB = B.y + B.vy + bb.y1;
            if (aL <= bR && aR >= bL && aT <= bB && aB >= bT) {
              const double wB = bb.x1 - bb.x0, hB = bb.y1 - bb.y0;
              // The overlap is the summed widths minus the joint span: boxes 0..10 and 6..16 give
              // 20 - 16 = 4.
              const double xo = wA + wB - (std::max({aL, aR, bL, bR}) - std::min({aL, aR, bL, bR}));
              const double yo = hA + hB - (std::max({aT, aB, bT, bB}) - std::min({aT, aB, bT, bB}));
              // The sideways push is weighted by the share of the tile's own height that overlaps:
              // with xo 4, yo 5 and hA 10 it is 4 * 0.05 * 5 / 10 = 0.1.
              const double pushAx = xo * kCollisionStrength * yo / hA;
              const double pushAy = yo * kCollisionStrength * xo / wA;
              const double pushBx = xo * kCollisionStrength * yo / hB;
              const double pushBy = yo * kCollisionStrength * xo / wB;
              if ((aL + aR) / 2 < (bL + bR) / 2) {
                A.vx -= pushAx;
                B.vx += pushBx;
              } else {
                A.vx += pushAx;
                B.vx -= pushBx;
              }
              if ((aT + aB) / 2 < (bT + bB) / 2) {
                A.vy -= pushAy;
                B.vy += pushBy;
              } else {
                A.vy += pushAy;
                B.vy -= pushBy;
              }
            }
          }
        }
        return qx0 > ax1 || qx1 < ax0 || qy0 > ay1 || qy1 < ay0;
      });
    }
  }
}

// Stores flat x, y pairs in tiles_ order, so tile i is at 2i and 2i + 1. It has to run after a
// sort or a move, or the pairs no longer match the tiles.
void AreaMosaic::refreshPositions() {
  positions_.resize(tiles_.size() * 2);
  for (size_t i = 0; i < tiles_.size(); ++i) {
    positions_[2 * i] = tiles_[i]->x;
    positions_[2 * i + 1] = tiles_[i]->y;
  }
}

void AreaMosaic::writeTiles(json::Writer& w) const {
  w.StartArray();
  for (const auto& t : tiles_) {
    w.StartObject();
    w.Key("tile");
    writeAreaTile(w, t->data);
    w.Key("lines");
    writeNameLines(w, t->lines);
    w.Key("width");
    w.Double(t->width);
    w.Key("height");
    w.Double(t->height);
    w.Key("x");
    w.Double(t->x);
    w.Key("y");
    w.Double(t->y);
    w.EndObject();
  }
  w.EndArray();
}

}  // namespace corvexa::graph
