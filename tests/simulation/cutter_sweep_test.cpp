#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "heightmap/cutter.h"
#include "simulation/simulator.h"
#include "simulation/stock.h"
#include "simulation/sweep_cases.h"

namespace tessary {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kInf = std::numeric_limits<double>::infinity();

struct ShapeCase {
  const char* name;
  Cutter cutter;
};

// Every shape at the ball's size, with a corner, a flat and a tip ball of
// their own; the bull-nose all corner is a torus about the axis.
const ShapeCase kShapes[] = {
    {"flat", Cutter::Flat(0.0625f)},
    {"bull-nose", Cutter::BullNose(0.0625, 0.02)},
    {"bull-nose all corner", Cutter::BullNose(0.0625, 0.0625)},
    {"pointed V-bit", Cutter::VBit(0.0625f, 30 * kPi / 180, 0)},
    {"flat V-bit", Cutter::VBit(0.0625f, 45 * kPi / 180, 0.01)},
    {"tapered ball", Cutter::TaperedBall(0.0625f, 0.015, 10 * kPi / 180)},
    {"ball", Cutter::Ball(0.0625f)},
};

// The lowest bottom over (px, py) by setting the cutter down at many points
// of the segment, then as many again between the neighbours of the lowest
// of them (along a segment the height over a point is convex, so the
// lowest point lies there).
double SampledLowest(double px, double py, const Point3& a, const Point3& b, const Cutter& cutter,
                     int samples) {
  auto z_at = [&](double t) {
    const double cx = a.x + t * (b.x - a.x), cy = a.y + t * (b.y - a.y), cz = a.z + t * (b.z - a.z);
    return cz + cutter.Profile(std::hypot(px - cx, py - cy));
  };
  double best = kInf;
  int at = -1;
  for (int k = 0; k <= samples; ++k) {
    const double z = z_at(static_cast<double>(k) / samples);
    if (z < best) best = z, at = k;
  }
  if (at < 0) return best;
  const double t0 = std::max(0.0, (at - 1.0) / samples), t1 = std::min(1.0, (at + 1.0) / samples);
  for (int k = 0; k <= samples; ++k) best = std::min(best, z_at(t0 + (t1 - t0) * k / samples));
  return best;
}

using testing::kSegments;
using testing::SegmentCase;

TEST(LowestCutterZ, EveryShapeMatchesDenseSamplingOfTheSegment) {
  std::mt19937 random(11);
  for (const ShapeCase& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    const double r = shape.cutter.Reach();
    int compared = 0;
    for (const SegmentCase& segment : kSegments) {
      SCOPED_TRACE(segment.name);
      std::uniform_real_distribution<double> x(std::min(segment.a.x, segment.b.x) - r * 1.1,
                                               std::max(segment.a.x, segment.b.x) + r * 1.1);
      std::uniform_real_distribution<double> y(std::min(segment.a.y, segment.b.y) - r * 1.1,
                                               std::max(segment.a.y, segment.b.y) + r * 1.1);
      for (int n = 0; n < 150; ++n) {
        const double px = x(random), py = y(random);
        const double exact = LowestCutterZ(px, py, segment.a, segment.b, shape.cutter);
        const double sampled = SampledLowest(px, py, segment.a, segment.b, shape.cutter, 20000);
        if (std::isinf(sampled)) {
          // Out of reach of every sample: at most a sliver the samples miss.
          EXPECT_TRUE(std::isinf(exact) || exact >= std::min(segment.a.z, segment.b.z)) << px << " " << py;
          continue;
        }
        ++compared;
        // The samples lie on the segment, so they can only be higher.
        EXPECT_LE(exact, sampled + 1e-12) << px << " " << py;
        EXPECT_NEAR(exact, sampled, 1e-6) << px << " " << py;
      }
    }
    EXPECT_GT(compared, 600);
  }
}

// Beside the middle of a level move every shape leaves its own profile.
TEST(LowestCutterZ, LevelMoveLeavesTheProfileAcrossIt) {
  for (const ShapeCase& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    const Point3 a{0, 0, -0.02}, b{0.4, 0, -0.02};
    for (double e : {0.0, 0.005, 0.012, 0.03, 0.05, 0.0624})
      EXPECT_NEAR(LowestCutterZ(0.2, e, a, b, shape.cutter), -0.02 + shape.cutter.Profile(e), 1e-15) << e;
    EXPECT_TRUE(std::isinf(LowestCutterZ(0.2, 0.07, a, b, shape.cutter)));
  }
  // A flat end mill going down a ramp cuts lowest with the front of its rim.
  const Cutter flat = Cutter::Flat(0.0625f);
  EXPECT_NEAR(LowestCutterZ(0.1, 0, {0, 0, 0}, {0.4, 0, -0.04}, flat), -0.01 - 0.0625 * 0.1, 1e-15);
  // A ball as a cutter is the ball's own closed form, bit for bit.
  EXPECT_EQ(LowestCutterZ(0.1, 0.02, {0, 0, 0}, {0.4, 0.1, -0.04}, Cutter::Ball(0.0625f)),
            LowestBallZ(0.1, 0.02, {0, 0, 0}, {0.4, 0.1, -0.04}, 0.0625f));
}

// A path of every kind of move.
const std::vector<Point3> kPath = {{0, 0, 0.1},        {0, 0, -0.03},       {0.05, 0, -0.05},
                                   {0.1, 0.01, -0.02}, {0.1, 0.12, -0.06},  {0.1, 0.12, 0.1},
                                   {0.02, 0.15, 0.1},  {0.02, 0.15, -0.01}, {0.2, 0.05, -0.04}};

// SweepRows passes over only cells the cutter cannot reach: every cell
// ends at the lowest height any move gives it.
TEST(SweepRows, EveryShapeLowersEachCellToItsLowestPoint) {
  for (const ShapeCase& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    StockField swept, expected;
    swept.Reset(-0.1, -0.1, 0.003, 0.0025, 110, 120, 0);
    expected = swept;
    for (std::size_t k = 1; k < kPath.size(); ++k) {
      SweepRows(swept, 0, swept.rows, kPath[k - 1], kPath[k], shape.cutter);
      for (int row = 0; row < expected.rows; ++row)
        for (int column = 0; column < expected.columns; ++column) {
          const float z = static_cast<float>(
              LowestCutterZ(expected.X(column), expected.Y(row), kPath[k - 1], kPath[k], shape.cutter));
          expected.At(column, row) = std::min(expected.At(column, row), z);
        }
    }
    int lowered = 0;
    for (std::size_t n = 0; n < swept.z.size(); ++n) {
      ASSERT_EQ(swept.z[n], expected.z[n]) << n;
      lowered += swept.z[n] < 0;
    }
    EXPECT_GT(lowered, 1000);
  }
}

// The same against the cutter set down densely along each move, cell by
// cell, on a coarse field.
TEST(SweepRows, EveryShapeMatchesTheSampledReference) {
  for (const ShapeCase& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    StockField exact, sampled;
    exact.Reset(-0.1, -0.1, 0.017, 0.015, 20, 21, 0);
    sampled = exact;
    for (std::size_t k = 1; k < kPath.size(); ++k) {
      SweepRows(exact, 0, exact.rows, kPath[k - 1], kPath[k], shape.cutter);
      SweepSampled(sampled, kPath[k - 1], kPath[k], shape.cutter, 200000);
    }
    for (std::size_t n = 0; n < exact.z.size(); ++n) {
      ASSERT_LE(exact.z[n], sampled.z[n]) << n;
      ASSERT_NEAR(exact.z[n], sampled.z[n], 1e-6) << n;
    }
  }
}

// A relief of raster passes both ways with steep and shallow slopes,
// plunges and rapids, swept tile by tile and move by move, for every shape.
TEST(Simulator, EveryShapeTilesGiveTheBitsOfTheMoveByMoveSweep) {
  for (const ShapeCase& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    // The same shape at the size of the relief's features.
    Cutter cutter = shape.cutter;
    const double scale = 0.03 / cutter.radius;
    cutter.radius = 0.03f;
    cutter.flat_radius *= scale;
    cutter.corner *= scale;
    cutter.cone_start *= scale;
    cutter.cone_lift *= scale;
    StockLayout layout;
    layout.step_x = layout.step_y = 0.004;
    layout.cuts_x = 60;
    layout.cuts_y = 45;
    layout.radius = cutter.Reach();
    const StockPlan plan = *PlanStock(layout);
    auto run = [&](Simulator& simulator) { testing::AddReliefPasses(simulator, layout.cuts_x, layout.cuts_y, false); };
    EXPECT_GT(testing::ExpectTilesGiveTheBitsOfTheRows(plan, cutter, run, {7, std::size_t{1} << 16}, "").rapid_cuts, 0);
  }
}

// The same dense passes as the ball's, each cutter reaching over twenty of
// them, for every other shape: tile by tile, the bits of the move-by-move
// sweep. The stock they leave slopes, so the tiles' planes and the rows'
// lines pass segments over close to the rims.
TEST(Simulator, EveryShapeTilesGiveTheBitsForDenseOverlappingPasses) {
  const StockPlan plan = testing::DenseOverlappingPlan(0.02);
  const std::pair<const char*, Cutter> cutters[] = {
      {"bull-nose", Cutter::BullNose(0.02, 0.008)},
      {"tapered", Cutter::TaperedBall(0.02f, 0.006, 10 * kPi / 180)},
      {"flat", Cutter::Flat(0.02f)},
      {"V-bit", Cutter::VBit(0.02f, 60 * kPi / 180, 0.002)},
  };
  for (const auto& [name, cutter] : cutters) {
    auto run = [&](Simulator& simulator) { testing::AddDenseOverlappingPasses(simulator, 2.0); };
    testing::ExpectTilesGiveTheBitsOfTheRows(plan, cutter, run, {std::size_t{1} << 16}, name);
  }
}

}  // namespace
}  // namespace tessary
