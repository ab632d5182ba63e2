#pragma once

#include <cmath>

#include "model/grid.h"

namespace tessary {

// The ball handed to the contact test: its centre's horizontal position,
// a z that is carried along and never read, and the radius.
struct BallCutter {
  float x = 0, y = 0, z = 0, r = 0;

  // Horizontal distance to v: differences, squares, sum and root in double,
  // the result stored single.
  float Distance(const Vertex& v) const {
    const double dx = static_cast<double>(v.x) - static_cast<double>(x);
    const double dy = static_cast<double>(v.y) - static_cast<double>(y);
    return DistanceOfSquares(dx * dx, dy * dy);
  }
  static float DistanceOfSquares(double dx2, double dy2) { return static_cast<float>(std::sqrt(dx2 + dy2)); }

  // Only points closer than the radius touch the ball.
  bool Reaches(float d) const { return d < r; }

  // How far the ball's lower surface lies above its lowest point at
  // horizontal distance d (< r): r - sqrt(r^2 - d^2) in double, stored single.
  float Lift(float d) const {
    const double rr = r, dd = d;
    return static_cast<float>(rr - std::sqrt(rr * rr - dd * dd));
  }

  // The lowest height of the ball's lowest point at which it just touches
  // a point of height z at distance d (< r).
  float ContactHeight(float z_at, float d) const {
    return static_cast<float>(static_cast<double>(z_at) - static_cast<double>(Lift(d)));
  }
};

}  // namespace tessary
