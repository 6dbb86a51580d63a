// AreaMosaic: the engine side of the area mosaic (AreaMosaicV2).
//
// One pill-shaped tile per area, its width grown with the area's item count,
// placed on rings around the centre and packed by a short force simulation:
// rectangle collision over a point quadtree, a centring shift and pulls
// towards the middle, alpha decaying by 0.06 per tick until it falls below
// 0.001 (112 ticks from 1). The web layer calls tick() once per frame and
// reads every tile's centre from positions(), an array of x, y pairs in tile
// order. Single-threaded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "corvexa/engine/graph/graph_records.h"

namespace corvexa::graph {

constexpr double MIN_AREA_SIZE = 70;
constexpr double MAX_AREA_SIZE = 200;

// Algorithm 1: a tile's width for `count` items, given the smallest and
// largest counts and the number of tiles.
double tileWidth(double count, double lo, double hi, size_t n);

struct MosaicTile {
  AreaVisualisationNode data;
  std::vector<NameLine> lines;
  double width = 0;
  double height = 0;
  double x = 0;
  double y = 0;
  double vx = 0;
  double vy = 0;
  int index = 0;
  int circle = -1;  // start ring; -1 past the rings
  int angleIndex = 0;
};

class AreaMosaic {
 public:
  // A surface `width` × `height` (1200 × 700 when either is 0 or less).
  AreaMosaic(double width, double height);

  // Sizes and places the tiles, and starts the simulation from alpha 1.
  void create(std::vector<AreaVisualisationNode> tiles);

  // Merges new tile records: staying tiles keep their place and size, new
  // ones start on a circle around the centre. With `rerun` the simulation
  // restarts on the new list from alpha 1.
  void updateData(std::vector<AreaVisualisationNode> tiles, bool rerun);

  // One tick of the simulation. Returns false (doing nothing) once it has
  // stopped.
  bool tick();
  bool running() const { return running_; }
  double alpha() const { return alpha_; }
  // Stops the simulation.
  void stop() { running_ = false; }

  const std::vector<std::shared_ptr<MosaicTile>>& tiles() const { return tiles_; }
  // x0, y0, x1, y1, … of the listed tiles, in list order; refreshed by every
  // tick and update. The pointer stays valid until the tile list changes.
  const double* positions() const { return positions_.data(); }
  size_t positionCount() const { return positions_.size(); }

  double width() const { return width_; }
  double height() const { return height_; }

  void writeTiles(json::Writer& w) const;

 private:
  struct Box {
    double x0, x1, y0, y1;  // around the tile's centre
  };
  void startSimulation();
  void collide();
  void refreshPositions();

  double width_;
  double height_;
  int addedAfterCreation_ = 0;
  std::vector<std::shared_ptr<MosaicTile>> tiles_;
  // The simulation's own list: tiles shown before the last update without a
  // rerun keep moving, new ones wait for the next run.
  std::vector<std::shared_ptr<MosaicTile>> simulated_;
  std::vector<Box> boxes_;
  std::vector<double> strengths_;
  double alpha_ = 0;
  bool running_ = false;
  std::vector<double> positions_;
};

}  // namespace corvexa::graph
