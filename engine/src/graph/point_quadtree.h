// A point quadtree whose cells split into four equal quadrants, for the
// mosaic's collision test. Points are added after the extent is set to cover
// them all; a cell holds one point, and points at the same place are chained
// in one leaf, the last added first. visit() walks cells in pre-order, the
// upper-left quadrant first, and skips a cell's children when the callback
// returns true. Single-threaded; rebuilt every tick.
#pragma once

#include <cmath>
#include <vector>

namespace corvexa::graph {

class PointQuadtree {
 public:
  struct Point {
    double x;
    double y;
    int owner;
  };
  struct Node {
    int child[4] = {-1, -1, -1, -1};
    int point = -1;  // leaf: index of its first point
    int next = -1;   // leaf: the next leaf at the same place
    bool internal = false;
  };

  void build(const std::vector<Point>& points) {
    points_ = &points;
    nodes_.clear();
    root_ = -1;
    if (points.empty()) return;
    double xmin = INFINITY, ymin = INFINITY, xmax = -INFINITY, ymax = -INFINITY;
    for (const auto& p : points) {
      xmin = std::fmin(xmin, p.x);
      ymin = std::fmin(ymin, p.y);
      xmax = std::fmax(xmax, p.x);
      ymax = std::fmax(ymax, p.y);
    }
    if (!(xmin <= xmax) || !(ymin <= ymax)) return;
    x0_ = std::floor(xmin);
    y0_ = std::floor(ymin);
    x1_ = x0_ + 1;
    y1_ = y0_ + 1;
    double z = 1;
    while (x0_ > xmax || xmax >= x1_ || y0_ > ymax || ymax >= y1_) {
      int i = (ymax < y0_) << 1 | (xmax < x0_);
      z *= 2;
      switch (i) {
        case 0:
          x1_ = x0_ + z;
          y1_ = y0_ + z;
          break;
        case 1:
          x0_ = x1_ - z;
          y1_ = y0_ + z;
          break;
        case 2:
          x1_ = x0_ + z;
          y0_ = y1_ - z;
          break;
        default:
          x0_ = x1_ - z;
          y0_ = y1_ - z;
          break;
      }
    }
    nodes_.reserve(points.size() * 2);
    for (int i = 0; i < static_cast<int>(points.size()); ++i) add(i);
  }

  const Point& point(int index) const { return (*points_)[index]; }

 private:
  struct QuadEntry {
    int node;
    double x0, y0, x1, y1;
  };

 public:
  // f(node, x0, y0, x1, y1) -> true to skip the node's children.
  template <typename F>
  void visit(F&& f) const {
    if (root_ < 0) return;
    // A stack of cells still to visit, grown by hand: this walk runs five
    // times per tile per tick.
    if (stack_.size() < 64) stack_.resize(64);
    size_t top = 0;
    auto push = [this, &top](int node, double x0, double y0, double x1, double y1) {
      if (top == stack_.size()) stack_.resize(stack_.size() * 2);
      stack_[top++] = {node, x0, y0, x1, y1};
    };
    push(root_, x0_, y0_, x1_, y1_);
    while (top > 0) {
      const QuadEntry q = stack_[--top];
      const Node& n = nodes_[q.node];
      if (f(n, q.x0, q.y0, q.x1, q.y1) || !n.internal) continue;
      const double xm = (q.x0 + q.x1) / 2, ym = (q.y0 + q.y1) / 2;
      if (n.child[3] >= 0) push(n.child[3], xm, ym, q.x1, q.y1);
      if (n.child[2] >= 0) push(n.child[2], q.x0, ym, xm, q.y1);
      if (n.child[1] >= 0) push(n.child[1], xm, q.y0, q.x1, ym);
      if (n.child[0] >= 0) push(n.child[0], q.x0, q.y0, xm, ym);
    }
  }

 private:
  int newNode(bool internal, int point) {
    Node n;
    n.internal = internal;
    n.point = point;
    nodes_.push_back(n);
    return static_cast<int>(nodes_.size()) - 1;
  }

  void add(int index) {
    const double x = (*points_)[index].x, y = (*points_)[index].y;
    int leaf = newNode(false, index);
    if (root_ < 0) {
      root_ = leaf;
      return;
    }
    double x0 = x0_, y0 = y0_, x1 = x1_, y1 = y1_, xm, ym;
    int node = root_, parent = -1, i = 0;
    bool right, bottom;
    while (nodes_[node].internal) {
      if ((right = x >= (xm = (x0 + x1) / 2)))
        x0 = xm;
      else
        x1 = xm;
      if ((bottom = y >= (ym = (y0 + y1) / 2)))
        y0 = ym;
      else
        y1 = ym;
      parent = node;
      i = bottom << 1 | right;
      node = nodes_[parent].child[i];
      if (node < 0) {
        nodes_[parent].child[i] = leaf;
        return;
      }
    }
    const Point& p = (*points_)[nodes_[node].point];
    const double xp = p.x, yp = p.y;
    if (x == xp && y == yp) {
      nodes_[leaf].next = node;
      if (parent >= 0)
        nodes_[parent].child[i] = leaf;
      else
        root_ = leaf;
      return;
    }
    int j;
    do {
      int inner = newNode(true, -1);
      if (parent >= 0)
        nodes_[parent].child[i] = inner;
      else
        root_ = inner;
      parent = inner;
      if ((right = x >= (xm = (x0 + x1) / 2)))
        x0 = xm;
      else
        x1 = xm;
      if ((bottom = y >= (ym = (y0 + y1) / 2)))
        y0 = ym;
      else
        y1 = ym;
      i = bottom << 1 | right;
      j = (yp >= ym) << 1 | (xp >= xm);
    } while (i == j);
    nodes_[parent].child[j] = node;
    nodes_[parent].child[i] = leaf;
  }

  const std::vector<Point>* points_ = nullptr;
  std::vector<Node> nodes_;
  int root_ = -1;
  double x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;
  mutable std::vector<QuadEntry> stack_;
};

}  // namespace corvexa::graph
