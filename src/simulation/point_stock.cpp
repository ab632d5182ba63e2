/*
 * Keeps one height per grid point and lowers it wherever a cutter set down at a position lies
 * below it. Cut narrows the work to a window of indices around the axis, then tests each point
 * there by its true distance. The grid is held by reference and must outlive the stock.
 */
#include "simulation/point_stock.h"

#include <algorithm>
#include <cmath>

namespace tessary {

PointStock::PointStock(const Grid<Vertex>& grid, float top)
    : grid_(grid), height_(grid.Size(), static_cast<double>(top)) {
  x0_ = grid.Empty() ? 0 : grid(0, 0).x;
  y0_ = grid.Empty() ? 0 : grid(0, 0).y;
  // An axis with a single point gets step 0, which makes Cut scan that whole axis.
  step_x_ = grid.MaxI() > 0 ? static_cast<double>(grid(1, 0).x) - x0_ : 0;
  step_y_ = grid.MaxJ() > 0 ? static_cast<double>(grid(0, 1).y) - y0_ : 0;
}

double PointStock::Cut(const Cutter& cutter, float x, float y, float z) {
  if (grid_.Empty()) return 0;
  const double reach = cutter.Reach();
  auto range = [reach](double centre, double origin, double step, int max, int& from, int& to) {
    if (!(step > 0)) {
      from = 0;
      to = max;
      return;
    }
    // The extra index on each side absorbs rounding. Centre 10, reach 3, origin 0 and step 2 give
    // 2 to 8 before clamping to max.
    from = std::max(0, static_cast<int>(std::floor((centre - reach - origin) / step)) - 1);
    to = std::min(max, static_cast<int>(std::ceil((centre + reach - origin) / step)) + 1);
  };
  int i0, i1, j0, j1;
  range(x, x0_, step_x_, grid_.MaxI(), i0, i1);
  range(y, y0_, step_y_, grid_.MaxJ(), j0, j1);
  double met = 0;
  for (int i = i0; i <= i1; ++i) {
    for (int j = j0; j <= j1; ++j) {
      const Vertex& v = grid_(i, j);
      const double dx = static_cast<double>(v.x) - x, dy = static_cast<double>(v.y) - y;
      const double lift = cutter.Profile(std::sqrt(dx * dx + dy * dy));
      if (!std::isfinite(lift)) continue;
      const double surface = static_cast<double>(z) + lift;
      double& h = height_[Index(i, j)];
      if (h > surface) {
        met = std::max(met, h - surface);
        h = surface;
      }
    }
  }
  return met;
}

}  // namespace tessary
