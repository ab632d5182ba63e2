#pragma once

#include <vector>

#include "heightmap/cutter.h"
#include "model/grid.h"

namespace tessary {

// The stock sampled at the grid's points only: a quick picture of what a
// toolpath leaves, and of how much material a cutter meets, for toolpaths
// whose moves run from grid point to grid point. Each cut sets the cutter
// down with its axis at (x, y) and its tip at z, and lowers every point
// within its reach to the cutter's surface there.
class PointStock {
 public:
  // The stock at height top over the grid's points (their x and y).
  PointStock(const Grid<Vertex>& grid, float top);

  // Cuts; returns the deepest material the cutter met, above its surface,
  // at the points it reached (0 for none).
  double Cut(const Cutter& cutter, float x, float y, float z);

  // The stock's height at grid point (i, j).
  double At(int i, int j) const { return height_[Index(i, j)]; }

 private:
  std::size_t Index(int i, int j) const {
    return static_cast<std::size_t>(i) * static_cast<std::size_t>(grid_.MaxJ() + 1) +
           static_cast<std::size_t>(j);
  }
  const Grid<Vertex>& grid_;
  std::vector<double> height_;
  double x0_, y0_, step_x_, step_y_;
};

}  // namespace tessary
