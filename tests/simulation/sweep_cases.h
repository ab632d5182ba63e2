#pragma once

// What the sweep tests share: segments of every kind, a relief of raster
// passes, and the check that tiles give the bits of the move-by-move sweep.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <string>

#include "simulation/simulator.h"
#include "simulation/stock.h"

namespace tessary::testing {

struct SegmentCase {
  const char* name;
  Point3 a, b;
};

// Segments of every kind a toolpath has: along X and Y, level and sloping,
// plunges and rises, diagonal rapids, a point, and steep slopes either way.
inline const SegmentCase kSegments[] = {
    {"level along x", {0, 0, 0}, {0.3, 0, 0}},
    {"sloping along x", {0, 0, 0}, {0.3, 0, -0.05}},
    {"sloping along y", {0.1, 0.2, -0.1}, {0.1, -0.1, 0.02}},
    {"plunge", {0, 0, 0.1}, {0, 0, -0.1}},
    {"rise", {0.05, 0.02, -0.1}, {0.05, 0.02, 0.1}},
    {"diagonal", {-0.1, 0.2, 0.05}, {0.2, -0.1, -0.08}},
    {"steep", {0, 0, 0}, {0.01, 0.003, -0.2}},
    {"steep up", {0, 0, 0}, {-0.02, 0.01, 0.3}},
    {"nearly level", {0, 0, 0}, {0.2, 0.1, 1e-9}},
    {"a point", {0.01, 0.01, -0.02}, {0.01, 0.01, -0.02}},
};

// Raster passes over a relief with steep and shallow slopes and a step,
// grid points 0.004 apart: every third column along y, between rapids
// above the stock; then every other row along x, each started by a rapid
// that cuts; with slanting, also slanting passes whose steps are of uneven
// length. Finishes the simulator.
inline void AddReliefPasses(Simulator& simulator, int cuts_x, int cuts_y, bool slanting) {
  auto height = [](double x, double y) {
    return -0.05 + 0.04 * std::sin(x * 40) * std::cos(y * 25) - (x > 0.1 ? 0.03 : 0);
  };
  for (int i = 0; i <= cuts_x; i += 3) {  // along y
    simulator.AddMove(true, {i * 0.004, 0, 0.05}, 0);
    for (int j = 0; j <= cuts_y; ++j) simulator.AddMove(false, {i * 0.004, j * 0.004, height(i * 0.004, j * 0.004)}, 0);
    simulator.AddMove(true, {i * 0.004, cuts_y * 0.004, 0.05}, 0);
  }
  for (int j = 0; j <= cuts_y; j += 2) {  // along x, with a rapid that cuts between passes
    simulator.AddMove(true, {0, j * 0.004, -0.01}, 0);
    for (int i = 0; i <= cuts_x; ++i)
      simulator.AddMove(false, {i * 0.004, j * 0.004, height(i * 0.004, j * 0.004) + 0.001}, 0);
  }
  for (int k = 0; slanting && k <= cuts_x; k += 7) {
    simulator.AddMove(true, {k * 0.004, 0, 0.05}, 0);
    for (double t = 0; t <= 1; t += 0.037 + 0.01 * std::sin(t * 9)) {
      const double x = (k + 20 * t) * 0.004, y = t * cuts_y * 0.004;
      simulator.AddMove(false, {x, y, height(x, y) - 0.002}, 0);
    }
  }
  simulator.Finish();
}

// The stock for AddDenseOverlappingPasses with a cutter of the given
// reach (0.02 reaches over twenty passes).
inline StockPlan DenseOverlappingPlan(double reach) {
  StockLayout layout;
  layout.step_x = layout.step_y = 0.001;
  layout.cuts_x = layout.cuts_y = 40;
  layout.radius = reach;
  return *PlanStock(layout);
}

// Passes both ways at every grid line of a 40 x 40-cut grid 0.001 apart,
// over the relief height(x, y), between rapids above the stock. Finishes
// the simulator.
template <class Height>
void AddDenseOverlappingPasses(Simulator& simulator, const Height& height) {
  for (int along_x = 0; along_x < 2; ++along_x)
    for (int line = 0; line <= 40; ++line)
      for (int k = 0; k <= 40; ++k) {
        const double x = (along_x ? k : line) * 0.001, y = (along_x ? line : k) * 0.001;
        if (k == 0) simulator.AddMove(true, {x, y, 0.01}, 0);
        simulator.AddMove(false, {x, y, height(x, y)}, 0);
      }
  simulator.Finish();
}

// The same over a tilted plane with a saddle of the given strength
// (nought: the plane alone).
inline void AddDenseOverlappingPasses(Simulator& simulator, double saddle) {
  AddDenseOverlappingPasses(simulator, [&](double x, double y) { return -0.01 + 0.1 * x - 0.05 * y + saddle * x * y; });
}

// Sweeps the moves that add() gives a simulator of the tool (a ball's
// radius, or a Cutter) move by move, then tile by tile in batches of each
// size, and expects the same bits, the same rapids that cut and the same
// times; returns the move-by-move sweep's figures.
template <class Tool, class AddMoves>
PathFigures ExpectTilesGiveTheBitsOfTheRows(const StockPlan& plan, const Tool& tool, const AddMoves& add,
                                            std::initializer_list<std::size_t> batches, const std::string& context) {
  SimulationOptions plain;
  plain.tiled = false;
  Simulator reference(plan, tool, 0, plain);
  add(reference);
  for (std::size_t batch : batches) {
    SimulationOptions options;
    options.moves_per_batch = batch;
    Simulator tiled(plan, tool, 0, options);
    add(tiled);
    int differ = 0;
    double most = 0;
    for (std::size_t n = 0; n < tiled.Stock().z.size(); ++n)
      if (tiled.Stock().z[n] != reference.Stock().z[n]) {
        ++differ;
        most = std::max(most, std::abs(double(tiled.Stock().z[n]) - reference.Stock().z[n]));
      }
    EXPECT_EQ(differ, 0) << context << " batches of " << batch << ", by up to " << most;
    // The time estimate takes the moves of a big batch on a thread of its
    // own while the batch is swept: the same figures whatever the batches.
    const PathFigures& got = tiled.Figures();
    const PathFigures& want = reference.Figures();
    EXPECT_EQ(got.rapid_cuts, want.rapid_cuts) << context << " batches of " << batch;
    EXPECT_EQ(got.deepest_rapid_cut.move, want.deepest_rapid_cut.move) << context << " batches of " << batch;
    EXPECT_EQ(got.deepest_rapid_cut.depth, want.deepest_rapid_cut.depth) << context << " batches of " << batch;
    EXPECT_EQ(got.planned_seconds, want.planned_seconds) << context << " batches of " << batch;
    EXPECT_EQ(got.feed_seconds, want.feed_seconds) << context << " batches of " << batch;
  }
  return reference.Figures();
}

}  // namespace tessary::testing
