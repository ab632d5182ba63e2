#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "simulation/motion_time.h"

namespace tessary {
namespace {

// The machine in millimetres: 10 mm/s^2 and 500 mm/min on every axis,
// a junction deviation of 0.01 mm.
constexpr double kA = 10, kV = 500.0 / 60, kDelta = 0.01;

double Planned(const std::vector<Point3>& path, double feed = 500) {
  MotionTime time(MachineSettings{}, 1);
  for (std::size_t k = 1; k < path.size(); ++k) time.Add(false, path[k - 1], path[k], feed);
  time.Finish();
  return time.PlannedSeconds();
}

// A move of length d at acceleration a from v0 to v1, cruising at v.
double Trapezoid(double d, double a, double v, double v0, double v1) {
  return (v - v0) / a + (v - v1) / a + (d - (v * v - v0 * v0) / (2 * a) - (v * v - v1 * v1) / (2 * a)) / v;
}

// The speed through a corner whose change of direction is limited by the
// acceleration a along it.
double JunctionSpeed(double cos_turn, double a) {
  const double sin_half = std::sqrt(0.5 * (1 + cos_turn));  // half the angle between the blocks' lines
  return std::sqrt(a * kDelta * sin_half / (1 - sin_half));
}

TEST(MotionTime, OneStraightMove) {
  EXPECT_NEAR(Planned({{0, 0, 0}, {100, 0, 0}}), 100 / kV + kV / kA, 0.005 * 12.8);  // trapezoid
  const double d = 2;                                                              // too short for the feed
  EXPECT_NEAR(Planned({{0, 0, 0}, {d, 0, 0}}) / (2 * std::sqrt(d / kA)), 1, 0.005);
}

TEST(MotionTime, CornersSlowDownByTheJunctionDeviation) {
  // A right angle: the change of direction lies along a diagonal, where
  // both axes together allow sqrt(2) a.
  const double vr = JunctionSpeed(0, kA * std::sqrt(2.0));
  const double right = 2 * Trapezoid(50, kA, kV, 0, vr);
  EXPECT_NEAR(Planned({{0, 0, 0}, {50, 0, 0}, {50, 50, 0}}) / right, 1, 0.005);
  // A shallow turn of 10 degrees: the change of direction lies nearly along
  // Y.
  const double angle = 10 * std::acos(-1.0) / 180;
  const double tx = std::cos(angle) - 1, ty = std::sin(angle), tn = std::hypot(tx, ty);
  const double vs = JunctionSpeed(std::cos(angle), kA / (std::abs(ty) / tn));
  ASSERT_LT(vs, kV);
  const double shallow = 2 * Trapezoid(50, kA, kV, 0, vs);
  EXPECT_NEAR(Planned({{0, 0, 0}, {50, 0, 0}, {50 + 50 * std::cos(angle), 50 * std::sin(angle), 0}}) / shallow, 1,
              0.005);
}

TEST(MotionTime, ShortMovesAlongOneLineDoNotSlowDown) {
  std::vector<Point3> path;
  for (int k = 0; k <= 1000; ++k) path.push_back({0.1 * k, 0, 0});
  EXPECT_NEAR(Planned(path) / (100 / kV + kV / kA), 1, 0.005);
  // And along Z, whose limits are the same here.
  path.clear();
  for (int k = 0; k <= 1000; ++k) path.push_back({0, 0, -0.1 * k});
  EXPECT_NEAR(Planned(path) / (100 / kV + kV / kA), 1, 0.005);
}

TEST(MotionTime, AZigZagSlowsDownAtEveryJunction) {
  // Moves of 0.5 mm at +-45 degrees: each turns by a right angle whose
  // change of direction lies along Y alone, and none reaches the feed.
  const int moves = 400;
  const double d = 0.5, a = kA * std::sqrt(2.0);  // both axes accelerate each move
  std::vector<Point3> path{{0, 0, 0}};
  for (int k = 0; k < moves; ++k)
    path.push_back({path.back().x + d / std::sqrt(2.0), path.back().y + (k % 2 ? -d : d) / std::sqrt(2.0), 0});
  const double vj = JunctionSpeed(0, kA);
  auto triangle = [&](double v0, double v1) {
    const double peak = std::sqrt((2 * a * d + v0 * v0 + v1 * v1) / 2);
    EXPECT_LT(peak, kV);
    return (peak - v0) / a + (peak - v1) / a;
  };
  const double expected = 2 * triangle(0, vj) + (moves - 2) * triangle(vj, vj);
  EXPECT_NEAR(Planned(path) / expected, 1, 0.005);
}

TEST(MotionTime, LengthOverFeedAndRapidsAtTheRapidRate) {
  MachineSettings machine;
  machine.rapid_rate = 1000;
  MotionTime time(machine, 25.4);  // inches
  time.Add(true, {0, 0, 0}, {0, 0, 1}, 0);
  time.Add(false, {0, 0, 1}, {2, 0, 1}, 10);
  time.Finish();
  EXPECT_NEAR(time.FeedSeconds(), 25.4 / 1000 * 60 + 2.0 / 10 * 60, 1e-9);
  EXPECT_GT(time.PlannedSeconds(), time.FeedSeconds());  // 500 mm/min is below 10 in/min
  EXPECT_EQ(time.UntimedMoves(), 0);
}

// A feed move with no feed rate cannot be timed: it is counted, not taken
// as taking no time.
TEST(MotionTime, AFeedMoveWithNoFeedRateIsCountedAsUntimed) {
  MotionTime time(MachineSettings{}, 1);
  time.Add(false, {0, 0, 0}, {5, 0, 0}, 0);
  time.Add(false, {5, 0, 0}, {5, 5, 0}, -1);
  time.Add(false, {5, 5, 0}, {5, 5, 0}, 0);  // no length: no time to tell
  time.Finish();
  EXPECT_EQ(time.UntimedMoves(), 2);
}

TEST(MotionTime, ADwellStopsTheMachineAndWaits) {
  MotionTime time(MachineSettings{}, 1);
  time.Add(false, {0, 0, 0}, {100, 0, 0}, 500);
  time.Dwell(2);
  time.Add(false, {100, 0, 0}, {200, 0, 0}, 500);
  time.Finish();
  EXPECT_NEAR(time.PlannedSeconds() / (2 * (100 / kV + kV / kA) + 2), 1, 0.005);
  EXPECT_NEAR(time.FeedSeconds(), 2 * 100 / kV + 2, 1e-9);
}

TEST(MotionTime, AReversalStops) {
  const double there_and_back = 2 * (10 / kV + kV / kA);
  EXPECT_NEAR(Planned({{0, 0, 0}, {10, 0, 0}, {0, 0, 0}}) / there_and_back, 1, 0.005);
}

}  // namespace
}  // namespace tessary
