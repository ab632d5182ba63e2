/*
 * Finds the lowest height at which a cutter's lowest point can cross a straight move without
 * cutting into the grid's surface. The move's bounding box, widened by the reach, picks the
 * candidate points, and the most demanding one decides.
 */
#include "heightmap/relief_links.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessary {
namespace {

// The squared horizontal distance from (px, py) to the segment a-b, in
// double.
double SquaredDistanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double length_sqr = dx * dx + dy * dy;
  double t = 0;
  // Clamping measures points beyond either end to that end; a zero-length move keeps t at 0, the
  // distance to a.
  if (length_sqr > 0) t = std::clamp(((px - ax) * dx + (py - ay) * dy) / length_sqr, 0.0, 1.0);
  const double ex = px - (ax + t * dx), ey = py - (ay + t * dy);
  return ex * ex + ey * ey;
}

// The index range of grid coordinates from lo to hi along one axis, with
// one point to spare on each side.
void IndexRange(double lo, double hi, double origin, double step, int max, int& from, int& to) {
  // A single-point axis has step 0, so it is taken whole rather than divided by.
  if (!(step > 0)) {
    from = 0;
    to = max;
    return;
  }
  // With origin 0 and step 0.5, 1.2 to 2.2 gives 1 to 6; a range off the grid gives from > to, so
  // nothing is visited.
  from = std::max(0, static_cast<int>(std::floor((lo - origin) / step)) - 1);
  to = std::min(max, static_cast<int>(std::ceil((hi - origin) / step)) + 1);
}

}  // namespace

float ReliefLinks::SafeHeight(float ax, float ay, float bx, float by) const {
  // Stays -infinity when no point is within reach.
  float safe = -std::numeric_limits<float>::infinity();
  if (grid_.Empty()) return safe;
  const double reach = cutter_.Reach();
  const Vertex& origin = grid_(0, 0);
  const double step_x = grid_.MaxI() > 0 ? static_cast<double>(grid_(1, 0).x) - origin.x : 0;
  const double step_y = grid_.MaxJ() > 0 ? static_cast<double>(grid_(0, 1).y) - origin.y : 0;
  int i0, i1, j0, j1;
  IndexRange(std::min(ax, bx) - reach, std::max(ax, bx) + reach, origin.x, step_x, grid_.MaxI(), i0, i1);
  IndexRange(std::min(ay, by) - reach, std::max(ay, by) + reach, origin.y, step_y, grid_.MaxJ(), j0, j1);
  for (int i = i0; i <= i1; ++i) {
    for (int j = j0; j <= j1; ++j) {
      const Vertex& v = grid_(i, j);
      const float lift = cutter_.Lift(SquaredDistanceToSegment(v.x, v.y, ax, ay, bx, by));
      if (lift == kOutOfReach) continue;
      const float height =
          static_cast<float>(static_cast<double>(depth_) * v.z + static_cast<double>(bottom_));
      // A ball of radius 5 at distance 3 lifts 1, so a point at height 2 demands 1.
      safe = std::max(safe, height - lift);
    }
  }
  return safe;
}

}  // namespace tessary
