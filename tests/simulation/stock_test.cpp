#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "simulation/simulator.h"
#include "simulation/stock.h"
#include "simulation/sweep_cases.h"

namespace tessary {
namespace {

// The lowest ball bottom over (px, py) by setting the ball down at many
// points of the segment.
double SampledLowest(double px, double py, const Point3& a, const Point3& b, double r, int samples) {
  double best = std::numeric_limits<double>::infinity();
  for (int k = 0; k <= samples; ++k) {
    const double t = static_cast<double>(k) / samples;
    const double cx = a.x + t * (b.x - a.x), cy = a.y + t * (b.y - a.y), cz = a.z + t * (b.z - a.z);
    const double dd = (px - cx) * (px - cx) + (py - cy) * (py - cy);
    if (dd < r * r) best = std::min(best, cz + r - std::sqrt(r * r - dd));
  }
  return best;
}

using testing::kSegments;
using testing::SegmentCase;

TEST(LowestBallZ, MatchesDenseSamplingOfTheSegment) {
  const double r = 0.0625;
  std::mt19937 random(7);
  for (const SegmentCase& segment : kSegments) {
    SCOPED_TRACE(segment.name);
    std::uniform_real_distribution<double> x(std::min(segment.a.x, segment.b.x) - r * 1.1,
                                             std::max(segment.a.x, segment.b.x) + r * 1.1);
    std::uniform_real_distribution<double> y(std::min(segment.a.y, segment.b.y) - r * 1.1,
                                             std::max(segment.a.y, segment.b.y) + r * 1.1);
    for (int n = 0; n < 300; ++n) {
      const double px = x(random), py = y(random);
      const double exact = LowestBallZ(px, py, segment.a, segment.b, r);
      const double sampled = SampledLowest(px, py, segment.a, segment.b, r, 200000);
      if (std::isinf(sampled)) {
        // Out of reach of every sample: at most a sliver the samples miss.
        EXPECT_TRUE(std::isinf(exact) || exact > std::min(segment.a.z, segment.b.z) + r - 1e-3) << px << " " << py;
        continue;
      }
      // The samples lie on the segment, so they can only be higher.
      EXPECT_LE(exact, sampled + 1e-12) << px << " " << py;
      EXPECT_NEAR(exact, sampled, 1e-6) << px << " " << py;
    }
  }
}

TEST(LowestBallZ, BallStraightBelowAPointOfTheSegmentTouchesItsBottom) {
  const Point3 a{0, 0, -0.02}, b{0.4, 0, -0.02};
  EXPECT_DOUBLE_EQ(LowestBallZ(0.2, 0, a, b, 0.0625), -0.02);
  EXPECT_TRUE(std::isinf(LowestBallZ(0.2, 0.07, a, b, 0.0625)));  // beyond the reach
}

StockField Field(double top) {
  StockField stock;
  stock.Reset(-0.1, -0.1, 0.003, 0.0025, 110, 120, static_cast<float>(top));
  return stock;
}

// A path of every kind of move, as cells swept by the closed form and by
// the ball set down densely along each move.
const std::vector<Point3> kPath = {{0, 0, 0.1},      {0, 0, -0.03},     {0.05, 0, -0.05}, {0.1, 0.01, -0.02},
                                   {0.1, 0.12, -0.06}, {0.1, 0.12, 0.1}, {0.02, 0.15, 0.1}, {0.02, 0.15, -0.01},
                                   {0.2, 0.05, -0.04}};

TEST(SweepRows, MatchesTheSampledReferenceCellByCell) {
  const double r = 0.0625;
  StockField exact = Field(0), sampled = Field(0);
  for (std::size_t k = 1; k < kPath.size(); ++k) {
    SweepRows(exact, 0, exact.rows, kPath[k - 1], kPath[k], r);
    SweepSampled(sampled, kPath[k - 1], kPath[k], r, 40000);
  }
  int lowered = 0;
  for (std::size_t n = 0; n < exact.z.size(); ++n) {
    ASSERT_NEAR(exact.z[n], sampled.z[n], 1e-6) << n;
    lowered += exact.z[n] < 0;
  }
  EXPECT_GT(lowered, 1000);
}

TEST(SweepRows, ReportsHowFarItLowered) {
  StockField stock = Field(0);
  EXPECT_FLOAT_EQ(SweepRows(stock, 0, stock.rows, {0, 0, -0.01}, {0.1, 0, -0.01}, 0.0625), 0.01f);
  EXPECT_EQ(SweepRows(stock, 0, stock.rows, {0, 0, -0.005}, {0.1, 0, -0.005}, 0.0625), 0.0f);
  EXPECT_EQ(SweepRows(stock, 0, stock.rows, {0, 0, 0.01}, {0.1, 0, 0.01}, 0.0625), 0.0f);
}

StockPlan SmallPlan() {
  StockLayout layout;
  layout.left = 0;
  layout.bottom = 0;
  layout.step_x = layout.step_y = 0.01;
  layout.cuts_x = 20;
  layout.cuts_y = 15;
  layout.radius = 0.0625;
  return *PlanStock(layout);
}

void RunPath(Simulator& simulator) {
  bool rapid = true;
  for (const Point3& p : kPath) {
    simulator.AddMove(rapid, p, 0);
    rapid = p.z > 0.05;
  }
  simulator.Finish();
}

TEST(Simulator, SameBitsWhateverTheThreadsAndBatches) {
  const StockPlan plan = SmallPlan();
  SimulationOptions one;
  one.threads = 1;
  Simulator reference(plan, 0.0625, 0, one);
  RunPath(reference);
  for (unsigned threads : {2u, 3u, 8u})
    for (std::size_t batch : {std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
      SimulationOptions options;
      options.threads = threads;
      options.moves_per_batch = batch;
      Simulator simulator(plan, 0.0625, 0, options);
      RunPath(simulator);
      EXPECT_EQ(simulator.Stock().z, reference.Stock().z) << threads << " " << batch;
    }
}

// Moves ten million units off a part of cells a quarter of a hundredth
// wide lie billions of cells away, beyond what an int holds: those off the
// part leave it alone, and one across it cuts its groove as any other.
TEST(Simulator, MovesFarOffThePartCutOnlyWhereTheyCrossIt) {
  const StockPlan plan = SmallPlan();
  const double far = 1e7, r = 0.0625;
  for (bool tiled : {true, false}) {
    SimulationOptions options;
    options.tiled = tiled;
    Simulator simulator(plan, r, 0, options);
    simulator.AddMove(true, {far, far, 1}, 0);
    simulator.AddMove(false, {far, -far, -1}, 0);
    simulator.AddMove(false, {-far, -far, -1}, 0);
    simulator.AddMove(true, {-far, 0.05, 1}, 0);
    simulator.AddMove(false, {-far, 0.05, -0.02}, 0);
    simulator.AddMove(false, {far, 0.05, -0.02}, 0);
    simulator.Finish();
    const StockField& stock = simulator.Stock();
    for (int row = 0; row < stock.rows; ++row) {
      const double dy = std::abs(stock.Y(row) - 0.05);
      const double groove = dy < r ? -0.02 + r - std::sqrt(r * r - dy * dy) : 0.0;
      for (int column = 0; column < stock.columns; column += 7)
        ASSERT_NEAR(stock.At(column, row), std::min(0.0, groove), 1e-6) << tiled << " " << column << " " << row;
    }
  }
}

// A stop asked for ends the sweeping: tiled or by bands, nothing more is
// cut once it is asked, so a stopped job ends without sweeping the rest.
TEST(Simulator, AStopAskedForEndsTheSweeping) {
  struct Stopped final : Progress {
    void Report(long long, long long) override {}
    bool StopRequested() const override { return true; }
  } stopped;
  const StockPlan plan = SmallPlan();
  for (bool tiled : {true, false}) {
    SimulationOptions options;
    options.tiled = tiled;
    options.stop = &stopped;
    Simulator simulator(plan, 0.0625, 0, options);
    const StockHeights untouched = simulator.Stock().z;
    RunPath(simulator);
    EXPECT_EQ(simulator.Stock().z, untouched) << tiled;
  }
}

// A relief of raster passes both ways and slanting ones, with steep and
// shallow slopes, plunges and rapids, swept tile by tile and move by move.
TEST(Simulator, TilesGiveTheBitsOfTheMoveByMoveSweep) {
  StockLayout layout;
  layout.step_x = layout.step_y = 0.004;
  layout.cuts_x = 60;
  layout.cuts_y = 45;
  layout.radius = 0.03;
  const StockPlan plan = *PlanStock(layout);
  auto run = [&](Simulator& simulator) { testing::AddReliefPasses(simulator, layout.cuts_x, layout.cuts_y, true); };
  EXPECT_GT(testing::ExpectTilesGiveTheBitsOfTheRows(plan, layout.radius, run, {7, std::size_t{1} << 16}, "").rapid_cuts, 0);
}

// Passes both ways at every grid line, each ball reaching over twenty of
// them, over a tilted plane and a gentle saddle: the stock over a tile
// then lies within micrometres of a plane, and the passes near a cell cut
// it within micrometres of each other, so the bounds must hold that
// closely. Over a steep bowl curved nearly as the ball is, the pass that
// cuts a cell deepest lies several passes downhill, and along it the move
// that does lies several tiles away.
TEST(Simulator, TilesGiveTheBitsOfTheMoveByMoveSweepForDenseOverlappingPasses) {
  const double radius = 0.02;
  const StockPlan plan = testing::DenseOverlappingPlan(radius);
  for (const double saddle : {0.0, 2.0}) {
    auto run = [&](Simulator& simulator) { testing::AddDenseOverlappingPasses(simulator, saddle); };
    testing::ExpectTilesGiveTheBitsOfTheRows(plan, radius, run, {std::size_t{1} << 16},
                                             "saddle " + std::to_string(saddle));
  }
  auto bowl = [](double x, double y) {
    return -0.04 + 0.5 * x - 0.3 * y + 20 * ((x - 0.02) * (x - 0.02) + (y - 0.02) * (y - 0.02));
  };
  auto run = [&](Simulator& simulator) { testing::AddDenseOverlappingPasses(simulator, bowl); };
  testing::ExpectTilesGiveTheBitsOfTheRows(plan, radius, run, {std::size_t{1} << 16}, "bowl");
}

// Random toolpaths of every kind of move: long raster runs along x and y
// at random heights with sudden steps, slanting moves, plunges and points,
// some reaching past the stock's edges. The tiles' bounds along the stock
// must pass over no cell that a move lowers, whatever the moves.
TEST(Simulator, TilesGiveTheBitsOfTheMoveByMoveSweepForRandomMoves) {
  StockLayout layout;
  layout.step_x = layout.step_y = 0.005;
  layout.cuts_x = layout.cuts_y = 40;
  layout.radius = 0.025;
  const StockPlan plan = *PlanStock(layout);
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> place(-0.03, 0.23), height(-0.08, 0.01), unit(0, 1);
    std::vector<Point3> moves;
    Point3 at{0.1, 0.1, 0};
    for (int n = 0; n < 1500; ++n) {
      const double kind = unit(random);
      if (kind < 0.35) {  // a step along x or y, at times a sudden one
        const bool along_x = unit(random) < 0.5;
        (along_x ? at.x : at.y) += (unit(random) - 0.5) * 0.03;
        at.z = unit(random) < 0.2 ? height(random) : std::clamp(at.z + (unit(random) - 0.5) * 0.01, -0.08, 0.01);
      } else if (kind < 0.6) {  // a run of small steps along one line
        const bool along_x = unit(random) < 0.5;
        const double slope = (unit(random) - 0.5) * 3;
        for (int k = 0; k < 12; ++k, ++n) {
          (along_x ? at.x : at.y) += 0.004;
          at.z = std::clamp(at.z + slope * 0.004, -0.08, 0.01);
          moves.push_back(at);
        }
        continue;
      } else if (kind < 0.8) {  // slanting
        at = {place(random), place(random), height(random)};
      } else if (kind < 0.9) {  // a plunge, or a rise
        at.z = height(random);
      }  // else a point: the same place again
      moves.push_back(at);
    }
    auto run = [&](Simulator& simulator) {
      for (const Point3& move : moves) simulator.AddMove(false, move, 0);
      simulator.Finish();
    };
    testing::ExpectTilesGiveTheBitsOfTheRows(plan, layout.radius, run, {5, std::size_t{1} << 16}, "seed " + std::to_string(seed));
  }
}

// The time estimate takes the moves of a big batch on a thread of its own
// while the batch is swept, and the others as they come: either way, with
// the moves above the stock and a dwell among them, the times are those of
// the estimate fed every move in turn. A full big batch is swept in the
// background while the next is gathered, to the same bits.
TEST(Simulator, TimesEveryMoveInTurnWhateverTheBatches) {
  const StockPlan plan = SmallPlan();
  struct Step {
    bool rapid;
    Point3 to;
    double feed;
  };
  std::vector<Step> steps;
  // Each pass rises out of the stock at a feed, so that no rapid cuts and
  // the batches fill: the biggest takes its first 32,768 moves at once
  // (the most a first batch holds), finds their runs on two threads, and
  // then the rest.
  for (int pass = 0; pass < 8; ++pass) {
    const double y = pass * 0.02;
    steps.push_back({true, {0, y, 0.1}, 0});
    for (int k = 0; k < 4500; ++k)  // a zig-zag, every corner slowed
      steps.push_back({false, {k * 0.00003, y + (k % 2) * 0.0005, -0.01 - (k % 7) * 0.001}, pass % 2 ? 20.0 : 0});
    steps.push_back({false, {4499 * 0.00003, y + 0.0005, 0.1}, 0});
    steps.push_back({true, {0.15, y, 0.1}, 0});
  }
  MotionTime time(MachineSettings{}, 25.4);
  Point3 at = steps.front().to;
  double feed = 15;
  for (std::size_t k = 0; k < steps.size(); ++k) {
    if (steps[k].feed > 0) feed = steps[k].feed;
    time.Add(steps[k].rapid, at, steps[k].to, feed);
    at = steps[k].to;
    if (k == steps.size() / 2) time.Dwell(2);
  }
  time.Finish();
  StockHeights stock;
  // 4100: a batch fills within a pass, big enough to be swept behind.
  for (std::size_t batch : {std::size_t{1} << 16, std::size_t{100}, std::size_t{4100}}) {
    SimulationOptions options;
    options.feed = 15;
    options.moves_per_batch = batch;
    Simulator simulator(plan, 0.0625, 0, options);
    for (std::size_t k = 0; k < steps.size(); ++k) {
      simulator.AddMove(steps[k].rapid, steps[k].to, 0, steps[k].feed);
      if (k == steps.size() / 2) simulator.Dwell(2);
    }
    simulator.Finish();
    EXPECT_EQ(simulator.Figures().planned_seconds, time.PlannedSeconds()) << batch;
    EXPECT_EQ(simulator.Figures().feed_seconds, time.FeedSeconds()) << batch;
    if (stock.empty()) stock = simulator.Stock().z;
    EXPECT_EQ(simulator.Stock().z, stock) << batch;
  }
}

TEST(Simulator, CountsThePathAndTheRapidsThatCut) {
  Simulator simulator(SmallPlan(), 0.0625, 0);
  simulator.AddMove(true, {0, 0, 0.1}, 1);
  simulator.AddMove(true, {0.1, 0, 0.1}, 2);
  simulator.AddMove(false, {0.1, 0, -0.05}, 3);
  simulator.AddMove(false, {0.2, 0, -0.05}, 4);
  simulator.AddMove(true, {0.2, 0.1, -0.02}, 5);  // a rapid through the stock
  simulator.AddMove(true, {0.2, 0.1, -0.01}, 6);  // up inside what is cut already
  simulator.Finish();
  const PathFigures& f = simulator.Figures();
  EXPECT_EQ(f.rapid_moves, 4);
  EXPECT_EQ(f.feed_moves, 2);
  EXPECT_NEAR(f.feed_length, 0.25, 1e-12);
  EXPECT_NEAR(f.rapid_length, 0.1 + std::hypot(0.1, 0.03) + 0.01, 1e-12);
  EXPECT_EQ(f.rapid_cuts, 1);
  EXPECT_EQ(f.first_rapid_cut.move, 5);
  // It starts at the groove's bottom and climbs out through its side.
  EXPECT_GT(f.first_rapid_cut.depth, 0.02);
  EXPECT_LT(f.first_rapid_cut.depth, 0.05);
}

TEST(PlanStock, MarginsCoverTheReachAndTheCapLowersTheResolution) {
  StockLayout layout;
  layout.step_x = 0.001;
  layout.step_y = 0.002;
  layout.cuts_x = 1000;
  layout.cuts_y = 500;
  layout.radius = 0.0625;
  const StockPlan plan = *PlanStock(layout);
  EXPECT_EQ(plan.resolution, 4);
  EXPECT_GT(plan.margin_x * plan.hx, layout.radius);
  EXPECT_GT(plan.margin_y * plan.hy, layout.radius);
  EXPECT_EQ(plan.columns, 2 * plan.margin_x + 4001);
  EXPECT_NEAR(plan.x0 + plan.margin_x * plan.hx, 0, 1e-12);

  layout.memory_limit = std::size_t{24} << 20;  // room for 3 cells a step, not 4
  EXPECT_EQ(PlanStock(layout)->resolution, 3);
  layout.memory_limit = std::size_t{1} << 20;
  EXPECT_FALSE(PlanStock(layout).has_value());
}

}  // namespace
}  // namespace tessary
