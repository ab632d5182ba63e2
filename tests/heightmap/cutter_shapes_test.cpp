// Compensation for every cutter shape, each against a brute-force reference
// of its own: the tool's surface written out from its geometry, every grid
// point within reach visited, all in double.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "heightmap/compensation.h"
#include "heightmap/cutter.h"
#include "model/tool_setting.h"
#include "model/working_state.h"
#include "platform/messages.h"

namespace tessary {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct ShapeCase {
  const char* name;
  ToolSetting tool;
  // The height of the tool's bottom above its tip at distance d < R, from
  // the geometry of the solid: the lowest of its parts over d.
  double (*surface)(const ToolSetting& tool, double d);
};

double FlatSurface(const ToolSetting&, double) { return 0; }

// A torus of tube radius c around a circle of radius R - c, at height c.
double BullSurface(const ToolSetting& t, double d) {
  const double c = t.corner_radius, ring = t.diameter / 2 - c;
  const double e = std::max(0.0, d - ring);
  return c - std::sqrt(c * c - e * e);
}

// A cone of half angle a standing on a disc of radius f.
double VBitSurface(const ToolSetting& t, double d) {
  const double f = t.tip / 2, a = t.angle / 2 * kPi / 180;
  return d <= f ? 0 : (d - f) * std::cos(a) / std::sin(a);
}

// A ball of radius r on the axis at height r, and the cone of half angle a
// tangent to it: over d the tool's lowest point is the ball's where the
// ball's slope is still below the cone's, the cone's beyond.
double TaperSurface(const ToolSetting& t, double d) {
  const double r = t.tip, a = t.angle * kPi / 180;
  const double ball = d < r ? r - std::sqrt(r * r - d * d) : INFINITY;
  const double ball_slope = d < r ? d / std::sqrt(r * r - d * d) : INFINITY;
  // The cone's line through its tangent point (r cos a, r - r sin a).
  const double cone = r - r * std::sin(a) + (d - r * std::cos(a)) * std::cos(a) / std::sin(a);
  return ball_slope <= std::cos(a) / std::sin(a) ? ball : cone;
}

// The ball's radius is held single, as its reach.
double BallSurface(const ToolSetting& t, double d) {
  const double r = static_cast<float>(t.diameter / 2);
  return r - std::sqrt(r * r - d * d);
}

ToolSetting Tool(const char* text) {
  std::string error;
  const auto tool = ParseToolSetting(text, error);
  EXPECT_TRUE(tool) << error;
  return tool.value_or(ToolSetting{});
}

std::vector<ShapeCase> Shapes() {
  return {
      {"ball", Tool("ball:0.6"), BallSurface},
      {"flat", Tool("flat:0.6"), FlatSurface},
      {"bull", Tool("bull:0.6:0.1"), BullSurface},
      {"bull_round", Tool("bull:0.6:0.3"), BullSurface},
      {"vbit_pointed", Tool("vbit:0.6:60"), VBitSurface},
      {"vbit_flat_tip", Tool("vbit:0.6:90:0.1"), VBitSurface},
      {"taper", Tool("taper:0.05:10:0.6"), TaperSurface},
  };
}

// A relief with a spike, a pit, a step and a ripple, on a grid of 0.05
// steps whose corner is away from the origin.
WorkingState Relief(int nx, int ny) {
  WorkingState state;
  state.GridNX = nx;
  state.GridNY = ny;
  state.StepX = state.StepY = 0.05f;
  state.Vmap.Resize(nx, ny);
  std::uint32_t seed = 12345;
  for (int i = 0; i <= nx; ++i)
    for (int j = 0; j <= ny; ++j) {
      seed = seed * 1664525u + 1013904223u;
      double z = 0.02 * std::sin(0.7 * i) * std::cos(0.4 * j) + 0.004 * (seed >> 24) / 255.0;
      if (i == 12 && j == 9) z += 0.3;
      if (i == 25 && j == 20) z -= 0.2;
      if (i > 30) z += 0.05;
      state.Vmap(i, j) =
          Vertex{static_cast<float>(3 + 0.05 * i), static_cast<float>(-1 + 0.05 * j), static_cast<float>(z)};
    }
  state.VmapNorm = state.Vmap;
  return state;
}

TEST(CutterShapesTest, ProfilesFollowTheirGeometry) {
  for (const ShapeCase& shape : Shapes()) {
    SCOPED_TRACE(shape.name);
    const Cutter cutter = CutterForTool(shape.tool, 0);
    EXPECT_EQ(cutter.Reach(), 0.3f);
    EXPECT_EQ(cutter.Profile(0), 0);
    double last = 0;
    for (int k = 0; k < 300; ++k) {
      const double d = k * 0.001;
      const double p = cutter.Profile(d);
      EXPECT_NEAR(p, shape.surface(shape.tool, d), 1e-12) << d;
      EXPECT_GE(p, last) << d;  // never falls
      last = p;
      EXPECT_NEAR(cutter.Lift(d * d), p, 1e-7) << d;
    }
    const double reach = 0.3f;  // the reach is held single
    EXPECT_LT(cutter.Profile(std::nextafter(reach, 0.0)), INFINITY);
    EXPECT_EQ(cutter.Profile(reach), INFINITY);
    EXPECT_EQ(cutter.Lift(reach * reach), kOutOfReach);
  }
}

TEST(CutterShapesTest, KnownHeights) {
  // A 90 degree V-bit rises as far as it reaches out; a 60 degree one by sqrt(3).
  EXPECT_NEAR(CutterForTool(Tool("vbit:2:90"), 0).Profile(0.5), 0.5, 1e-15);
  EXPECT_NEAR(CutterForTool(Tool("vbit:2:60"), 0).Profile(0.5), 0.5 * std::sqrt(3.0), 1e-15);
  EXPECT_EQ(CutterForTool(Tool("vbit:2:90:0.5"), 0).Profile(0.25), 0);
  EXPECT_NEAR(CutterForTool(Tool("vbit:2:90:0.5"), 0).Profile(0.75), 0.5, 1e-15);
  // A bull-nose is flat out to R - c, and its corner is a quarter circle.
  const Cutter bull = CutterForTool(Tool("bull:2:0.25"), 0);
  EXPECT_EQ(bull.Profile(0.75), 0);
  EXPECT_NEAR(bull.Profile(0.999999999), 0.25, 1e-4);
  // A bull-nose whose corner is half the diameter is the ball.
  const Cutter round = CutterForTool(Tool("bull:2:1"), 0), ball = CutterForTool(Tool("ball:2"), 0);
  for (double d : {0.0, 0.3, 0.7, 0.99}) EXPECT_NEAR(round.Profile(d), ball.Profile(d), 1e-15);
  // The tapered ball-nose is its tip ball out to r cos(a), the flank after:
  // continuous there, with the flank's slope.
  const Cutter taper = CutterForTool(Tool("taper:0.5:30:3"), 0);
  const double at = 0.5 * std::cos(kPi / 6);
  EXPECT_NEAR(taper.Profile(at - 1e-9), taper.Profile(at + 1e-9), 1e-8);
  EXPECT_NEAR(taper.Profile(1.2) - taper.Profile(1.1), 0.1 * std::sqrt(3.0), 1e-12);
  // The default ball takes "Cutter Dia." as its radius; a ball:DIA its diameter.
  EXPECT_EQ(CutterForTool(ToolSetting{}, 0.125f).Reach(), 0.125f);
  EXPECT_EQ(CutterForTool(Tool("ball:0.25"), 9).Reach(), 0.125f);
  EXPECT_EQ(CutterForTool(ToolSetting{}, 0.125f).Lift(0.01), Cutter::Ball(0.125f).Lift(0.01));
}

// The lowest height at which the tool touches no grid point within reach,
// visiting every grid point.
double BruteForce(const WorkingState& state, const ShapeCase& shape, int i, int j) {
  const Vertex& c = state.Vmap(i, j);
  const double reach = static_cast<float>(shape.tool.diameter / 2);
  double best = c.z;
  for (int a = 0; a <= state.GridNX; ++a)
    for (int b = 0; b <= state.GridNY; ++b) {
      const Vertex& v = state.Vmap(a, b);
      const double d = std::hypot(static_cast<double>(v.x) - c.x, static_cast<double>(v.y) - c.y);
      if (d < reach) best = std::max(best, v.z - shape.surface(shape.tool, d));
    }
  return best;
}

TEST(CutterShapesTest, EveryShapeMatchesItsBruteForceReference) {
  for (const ShapeCase& shape : Shapes()) {
    SCOPED_TRACE(shape.name);
    const Cutter cutter = CutterForTool(shape.tool, 0);
    WorkingState state = Relief(40, 30);
    for (const CompensationOptions& options :
         {CompensationOptions{}, CompensationOptions{.threads = 1, .simd = false},
          CompensationOptions{.threads = 3, .keep_tables = false}}) {
      NoProgress progress;
      ASSERT_TRUE(CompensateGrid(state, cutter, progress, options));
      for (int i = 0; i <= state.GridNX; ++i)
        for (int j = 0; j <= state.GridNY; ++j) {
          const float got = state.VmapNorm(i, j).z;
          // The fast pass is the per-vertex recipe bit for bit ...
          ASSERT_EQ(got, CompensateVertex(state, i, j, cutter)) << i << "," << j;
          // ... and the recipe is the geometry's answer.
          ASSERT_NEAR(got, BruteForce(state, shape, i, j), 1e-6) << i << "," << j;
        }
    }
  }
}

// The shapes differ where they should: round the spike, the flat mill stays
// up over its whole reach, the V-bit comes down fastest, the ball between.
TEST(CutterShapesTest, ShapesOrderRoundASpike) {
  auto compensated = [](const char* text, int i) {
    WorkingState state = Relief(40, 30);
    NoProgress progress;
    CompensateGrid(state, CutterForTool(Tool(text), 0), progress);
    return state.VmapNorm(i, 9).z;
  };
  const float spike = Relief(40, 30).Vmap(12, 9).z;
  for (int i : {8, 10}) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(compensated("flat:0.6", i), spike, 1e-7);
    EXPECT_LT(compensated("ball:0.6", i), compensated("bull:0.6:0.1", i));
    EXPECT_LT(compensated("vbit:0.6:60", i), compensated("ball:0.6", i));
  }
}

}  // namespace
}  // namespace tessary
