#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/grid.h"
#include "model/tool_setting.h"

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
// lowest point at each horizontal distance from the axis.
//
// Shapes, R being Reach() (half the cutting diameter), d the distance:
//   ball        R - sqrt(R^2 - d^2)
//   flat        0
//   bull-nose   0 out to R - c, then the corner's arc c - sqrt(c^2 - (d - R + c)^2)
//   V-bit       0 over the flat tip (radius f), then (d - f) / tan(half the included angle)
//   tapered     the tip ball r - sqrt(r^2 - d^2) out to where the flank meets it
//               tangentially, d = r cos(a) (a the taper per side), then that
//               height plus (d - r cos(a)) / tan(a)
// Every profile is continuous, 0 on the axis and rises with d.
struct Cutter {
  enum class Shape { kBall, kFlat, kBullNose, kVBit, kTaperedBall };

  Shape shape = Shape::kBall;
  float radius = 0;  // the radius of the ball; for the other shapes half the cutting diameter

  // How far out the bottom stays flat (flat: R; bull-nose: R - corner;
  // V-bit: the tip's radius), and what rounds it off.
  double flat_radius = 0;
  double corner = 0;      // bull-nose: the corner's radius; tapered: the tip ball's
  double slope = 0;       // V-bit, tapered: rise of the flank per unit of distance
  double cone_start = 0;  // tapered: where the flank meets the tip ball
  double cone_lift = 0;   // tapered: the height there

  static Cutter Ball(float radius) { return Cutter{Shape::kBall, radius}; }
  static Cutter Flat(float radius) { return Cutter{Shape::kFlat, radius, radius}; }
  // radius is half the cutting diameter; it is held single as the reach.
  static Cutter BullNose(double radius, double corner) {
    return Cutter{Shape::kBullNose, static_cast<float>(radius), radius - corner, corner};
  }
  // A pointed V-bit has tip_radius 0; half_angle in radians.
  static Cutter VBit(float radius, double half_angle, double tip_radius) {
    return Cutter{Shape::kVBit, radius, tip_radius, 0, 1 / std::tan(half_angle)};
  }
  // The taper per side from the axis in radians.
  static Cutter TaperedBall(float radius, double tip_radius, double taper) {
    return Cutter{Shape::kTaperedBall, radius,       0, tip_radius, 1 / std::tan(taper), tip_radius * std::cos(taper),
                  tip_radius * (1 - std::sin(taper))};
  }

  // Every point the cutter touches lies closer than this to its axis,
  // horizontally.
  float Reach() const { return radius; }

  // The height of the cutter's surface above its lowest point at the
  // horizontal distance d from its axis, in double; +infinity from Reach()
  // on. The shape the stock simulation sweeps.
  double Profile(double d) const {
    if (!(d < static_cast<double>(radius))) return std::numeric_limits<double>::infinity();
    switch (shape) {
      case Shape::kBall: {
        const double rr = radius;
        return rr - std::sqrt(rr * rr - d * d);
      }
      case Shape::kFlat:
        return 0;
      case Shape::kBullNose: {
        if (d <= flat_radius) return 0;
        const double e = d - flat_radius;
        return corner - std::sqrt(std::max(0.0, corner * corner - e * e));
      }
      case Shape::kVBit:
        return d <= flat_radius ? 0 : (d - flat_radius) * slope;
      case Shape::kTaperedBall:
        if (d <= cone_start) return corner - std::sqrt(corner * corner - d * d);
        return cone_lift + (d - cone_start) * slope;
    }
    return std::numeric_limits<double>::infinity();
  }

  // How fast Profile rises at d, within the reach: its derivative, the
  // one from below where the profile bends (the V-bit's flat tip). Every
  // profile is convex as well as rising, so a line through Profile(d)
  // with this slope lies nowhere above the profile.
  double ProfileSlope(double d) const {
    switch (shape) {
      case Shape::kBall: {
        const double rr = radius;
        return d / std::sqrt(rr * rr - d * d);
      }
      case Shape::kFlat:
        return 0;
      case Shape::kBullNose: {
        if (d <= flat_radius) return 0;
        const double e = d - flat_radius;
        return e / std::sqrt(std::max(0.0, corner * corner - e * e));
      }
      case Shape::kVBit:
        return d <= flat_radius ? 0 : slope;
      case Shape::kTaperedBall:
        return d <= cone_start ? d / std::sqrt(corner * corner - d * d) : slope;
    }
    return 0;
  }

  // How far above its lowest point the cutter's surface lies at the given
  // squared horizontal distance from its axis; kOutOfReach where it cannot
  // touch.
  float Lift(double squared_distance) const {
    switch (shape) {
      case Shape::kBall:
        return BallLift(DistanceOfSquare(squared_distance));
      case Shape::kFlat:
        return std::sqrt(squared_distance) < static_cast<double>(radius) ? 0.0f : kOutOfReach;
      default:
        return static_cast<float>(Profile(std::sqrt(squared_distance)));
    }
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

// The cutter of a tool setting. A ball with no diameter of its own takes
// ball_radius, the number in "Cutter Dia.", as its radius.
inline Cutter CutterForTool(const ToolSetting& tool, float ball_radius) {
  constexpr double kDegree = 3.14159265358979323846 / 180;
  const float half = static_cast<float>(tool.diameter / 2);
  switch (tool.shape) {
    case ToolSetting::Shape::kBall:
      return Cutter::Ball(tool.diameter > 0 ? half : ball_radius);
    case ToolSetting::Shape::kFlat:
      return Cutter::Flat(half);
    case ToolSetting::Shape::kBullNose:
      return Cutter::BullNose(tool.diameter / 2, tool.corner_radius);
    case ToolSetting::Shape::kVBit:
      return Cutter::VBit(half, tool.angle / 2 * kDegree, tool.tip / 2);
    case ToolSetting::Shape::kTaperedBall:
      return Cutter::TaperedBall(half, tool.tip, tool.angle * kDegree);
  }
  return Cutter::Ball(ball_radius);
}

// A ball of radius r with its axis at (x, y); z is carried along and never
// read.
struct BallCutter {
  float x = 0, y = 0, z = 0, r = 0;

  Cutter Profile() const { return Cutter::Ball(r); }
  // The horizontal distance to v.
  float Distance(const Vertex& v) const { return DistanceOfSquare(SquaredDistance(v, x, y)); }
};

}  // namespace tessary
