#pragma once

#include <cmath>
#include <limits>

#include "model/grid.h"

namespace tessary {

// The lift of a cutter where it cannot touch.
inline constexpr float kOutOfReach = std::numeric_limits<float>::infinity();

// The squared horizontal distance from (x, y) to v: the differences and
// their squares in double.
inline double SquaredDistance(const Vertex& v, float x, float y) {
  const double dx = static_cast<double>(v.x) - static_cast<double>(x);
  const double dy = static_cast<double>(v.y) - static_cast<double>(y);
  return dx * dx + dy * dy;
}

// The horizontal distance at a squared distance: the root in double, the
// result stored single.
inline float DistanceOfSquare(double squared_distance) { return static_cast<float>(std::sqrt(squared_distance)); }

// The profile of a cutter turning about a vertical axis, as compensation
// (and anything else that drops a cutter onto a surface) sees it: how far
// from its axis it can touch, and how high its surface lies above its
// lowest point at each horizontal distance from the axis. The ball is the
// first shape; another shape is one more case in Reach and Lift.
struct Cutter {
  enum class Shape { kBall };

  Shape shape = Shape::kBall;
  float radius = 0;  // the radius of the ball

  static Cutter Ball(float radius) { return Cutter{Shape::kBall, radius}; }

  // Every point the cutter touches lies closer than this to its axis,
  // horizontally: for the ball, its radius.
  float Reach() const { return radius; }

  // How far above its lowest point the cutter's surface lies at the given
  // squared horizontal distance from its axis; kOutOfReach where it cannot
  // touch.
  float Lift(double squared_distance) const {
    switch (shape) {
      case Shape::kBall:
        return BallLift(DistanceOfSquare(squared_distance));
    }
    return kOutOfReach;
  }

  // The ball reaches the points closer than its radius, and lies
  // r - sqrt(r^2 - d^2) above its lowest point there, in double, stored
  // single.
  float BallLift(float d) const {
    if (!(d < radius)) return kOutOfReach;
    const double rr = radius, dd = d;
    return static_cast<float>(rr - std::sqrt(rr * rr - dd * dd));
  }
};

// A ball of radius r with its axis at (x, y); z is carried along and never
// read.
struct BallCutter {
  float x = 0, y = 0, z = 0, r = 0;

  Cutter Profile() const { return Cutter::Ball(r); }
  // The horizontal distance to v.
  float Distance(const Vertex& v) const { return DistanceOfSquare(SquaredDistance(v, x, y)); }
};

}  // namespace tessary
