/*
 * Checks ball compensation from its small helpers up to the whole-grid pass. The helper tests use
 * worked values, most of them compared exactly, because the pass must reproduce the same
 * roundings. The pass tests build a grid with RegularGrid or MakeRandomGrid, copy Vmap into
 * VmapNorm, run the pass over it and hold each resulting height against ReferenceCompensateVertex
 * through Bits. The last test looks only at the progress reports: their thread, their order and
 * their final count.
 */
#include "heightmap/compensation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fakes.h"
#include "heightmap/compensation_reference.h"
#include "model/working_state.h"

namespace tessary {
namespace {

using testing::RecordingProgress;
using testing::ReferenceCompensateVertex;

TEST(WindowHalfWidthTest, QuotientToNearestHalvesToEvenPlusOne) {
  // The quotient is r over the smaller step. 2.5 goes to the even 2 and gives 3, while 3.5 goes to
  // 4 and gives 5, so rounding halves up would fail the 2.5 row. The added one keeps the window
  // from falling short of r when the quotient was rounded down.
  struct Case {
    float r, step_x, step_y;
    int limit, n;
  } cases[] = {
      {3.125f, 1, 1, 100, 4},
      {2.5f, 1, 1, 100, 3},
      {3.5f, 1, 1, 100, 5},
      {0.3f, 1, 1, 100, 1},
      {0.0625f, 0.02f, 0.02f, 100, 4},  // the default job
      {1, 0.25f, 0.5f, 100, 5},         // the smaller step counts
      {1, 0.5f, 0.25f, 100, 5},
      {1e30f, 1e-30f, 1, 50, 50},  // beyond the grid: clamped, no overflow
      {1, 0, 1, 7, 7},             // a step of zero reaches everything
  };
  for (const Case& c : cases)
    EXPECT_EQ(WindowHalfWidth(c.r, c.step_x, c.step_y, c.limit), c.n) << c.r << " / " << c.step_x;
}

// Lays a flat grid of nx by ny cuts, so nx + 1 columns of ny + 1 vertices. Coordinates are worked
// out in double from the unrounded steps and rounded once, so neighbouring vertices need not lie
// exactly StepX apart. VmapNorm is left unset; a test that runs a pass fills it first.
WorkingState RegularGrid(int nx, int ny, double sx, double sy, double left, double bottom) {
  WorkingState state;
  state.GridNX = nx;
  state.GridNY = ny;
  state.StepX = static_cast<float>(sx);
  state.StepY = static_cast<float>(sy);
  state.Vmap.Resize(nx, ny);
  for (int i = 0; i <= nx; ++i)
    for (int j = 0; j <= ny; ++j)
      state.Vmap(i, j) = Vertex{static_cast<float>(i * sx + left), static_cast<float>(j * sy + bottom), 0};
  return state;
}

TEST(VertexOrVoidTest, GridVertexInsideVoidVertexOutside) {
  // Steps and offsets are exact in binary, so equality can be asked for: 10 + 3 x 0.5 is 11.5 and
  // 20 + 2 x 0.25 is 20.5.
  WorkingState state = RegularGrid(3, 2, 0.5, 0.25, 10, 20);
  state.Vmap(3, 2).z = 0.75f;
  const Vertex inside = VertexOrVoid(state, 3, 2);
  EXPECT_EQ(inside.x, 11.5f);
  EXPECT_EQ(inside.y, 20.5f);
  EXPECT_EQ(inside.z, 0.75f);
  // One pair beyond each side of the grid. For (4, 1) the expected x is 2, not 12.
  for (auto [a, b] : {std::pair{-1, 0}, {4, 1}, {0, -2}, {2, 3}}) {
    const Vertex v = VertexOrVoid(state, a, b);
    EXPECT_EQ(v.x, 0.5f * a);  // StepX x a: the part's offset is not added
    EXPECT_EQ(v.y, 0.25f * b);
    EXPECT_EQ(v.z, kVoidHeight);
  }
}

TEST(BallContactHeightTest, LiftInsideTheRadiusVoidFromTheRadiusOn) {
  const BallCutter ball{0, 0, 0, 0.0625f};
  // Two steps of the default job away: 0.0625 - sqrt(0.0625^2 - 0.04^2).
  const Vertex near{0.04f, 0, 0.1f};
  // Follows the kernel's roundings step by step: the distance goes to single before it is squared
  // again, and the lift goes to single before it is taken from the height. Dropping either step
  // can change the last bit and break the exact comparison below.
  const double d = static_cast<float>(std::sqrt(static_cast<double>(0.04f) * 0.04f));
  const float lift = static_cast<float>(0.0625 - std::sqrt(0.0625 * 0.0625 - d * d));
  EXPECT_EQ(BallContactHeight(near, ball), static_cast<float>(0.1f - static_cast<double>(lift)));
  EXPECT_NEAR(BallContactHeight(near, ball), 0.1 - 0.0144766, 1e-7);
  EXPECT_EQ(BallContactHeight(Vertex{0, 0, 0.3f}, ball), 0.3f);  // the centre itself
  EXPECT_EQ(BallContactHeight(Vertex{0.0625f, 0, 0.3f}, ball), kVoidHeight);
  // Each offset alone is shorter than the radius, but together they make 0.0707, which is out of
  // reach.
  EXPECT_EQ(BallContactHeight(Vertex{0.05f, 0.05f, 0.3f}, ball), kVoidHeight);
}

// Zeros at the end and a zero before the point are dropped: 1 of 2601 is 0.0384 percent and shows
// as .04, and 26 of 2601 is 0.9996, which rounds to 1.00 and shows as 1.
TEST(ProgressTextTest, PercentToTwoPlacesAsNumberText) {
  struct Case {
    long long k, total;
    const char* text;
  } cases[] = {
      {1, 2601, "Performing cutter comensation: .04%"},
      {2, 2601, "Performing cutter comensation: .08%"},
      {26, 2601, "Performing cutter comensation: 1%"},
      {1301, 2601, "Performing cutter comensation: 50.02%"},
      {2601, 2601, "Performing cutter comensation: 100%"},
      {1, 121, "Performing cutter comensation: .83%"},
      {1, 8, "Performing cutter comensation: 12.5%"},
      {1, 800, "Performing cutter comensation: .12%"},  // 0.125 exactly: ties to the even digit
      {3, 800, "Performing cutter comensation: .38%"},  // 0.375 exactly
  };
  for (const Case& c : cases) EXPECT_EQ(ProgressText(c.k, c.total), c.text) << c.k << " of " << c.total;
}

// --- The fast kernel against the recipe --------------------------------

std::uint32_t Bits(float v) {
  // Float equality would take 0 and -0 for the same and would reject a NaN that matches its
  // reference, so results are compared by representation.
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// Only kUneven is expected to make the pass give up its tables; the other three keep x a function
// of the column and y of the row.
enum class Layout { kRegular, kCoincident, kIrregular, kUneven };
// kFewLevels makes many equal heights, and kSignedZeros makes maxima whose sign depends on which
// zero is kept.
enum class Heights { kRandom, kFewLevels, kSignedZeros, kSpecial, kSmooth };

// A grid with a radius drawn to suit its steps.
struct RandomGrid {
  WorkingState state;
  float r;
};

// Every choice is drawn from the caller's generator, so adding, removing or reordering a draw
// changes all grids that follow.
RandomGrid MakeRandomGrid(std::mt19937& rng, Layout layout, Heights heights) {
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  // Cut counts with fractions, as typed; the grid size is their rounding.
  // Irregular rows are many, for more distinct spacings than a vector holds.
  const double cuts_x = uniform(0.6, 28),
               cuts_y = layout == Layout::kIrregular ? uniform(40, 70) : uniform(0.6, 28);
  // The smallest draw, 0.6, still rounds to one cut. The step is the width over the unrounded
  // count: with 10.4 cuts the grid has 10 steps and covers 10/10.4 of the width.
  const int nx = static_cast<int>(std::nearbyint(cuts_x)), ny = static_cast<int>(std::nearbyint(cuts_y));
  double width = uniform(0.05, 12), height = uniform(0.05, 12);
  double left = pick(3) == 0 ? 0 : uniform(-60, 60), bottom = pick(3) == 0 ? 0 : uniform(-60, 60);
  if (layout == Layout::kCoincident) {  // neighbouring columns and rows share coordinates
    // Singles near 1000 lie about 6e-5 apart, so a grid this narrow has only a few distinct
    // coordinates.
    width = uniform(1e-5, 1e-4), height = uniform(1e-5, 1e-4);
    left = uniform(900, 1100), bottom = uniform(-1100, -900);
  }
  RandomGrid grid{RegularGrid(nx, ny, width / cuts_x, height / cuts_y, left, bottom), 0};
  Grid<Vertex>& vmap = grid.state.Vmap;
  if (layout == Layout::kIrregular) {  // separable, but every spacing its own
    // Only the columns are sorted; y jumps back and forth from row to row. StepX and StepY keep
    // the regular grid's values, though they no longer describe the spacing.
    std::vector<float> xs(nx + 1), ys(ny + 1);
    for (float& x : xs) x = static_cast<float>(uniform(-5, 5));
    for (float& y : ys) y = static_cast<float>(uniform(-5, 5));
    std::sort(xs.begin(), xs.end());
    for (int i = 0; i <= nx; ++i)
      for (int j = 0; j <= ny; ++j) vmap(i, j).x = xs[i], vmap(i, j).y = ys[j];
  }
  if (layout == Layout::kUneven) {  // x no longer a function of the column alone
    Vertex& v = vmap(pick(nx + 1), pick(ny + 1));
    // One float upwards is the smallest possible departure, and a column has at least two
    // vertices, so this one differs from its neighbours.
    v.x = std::nextafter(v.x, 1e30f);
  }

  const double range = std::vector<double>{0.1, -0.1, 3.7, -250, 1e-3, 1}[pick(6)];
  const float special[] = {0.0f,
                           -0.0f,
                           -1.0f,
                           2.5f,
                           std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity()};
  const double phase = uniform(0, 6), wave = uniform(0.2, 3);
  for (int i = 0; i <= nx; ++i) {
    for (int j = 0; j <= ny; ++j) {
      double ratio = 0;
      switch (heights) {
        case Heights::kRandom:
          ratio = uniform(0, 1);
          break;
        case Heights::kFewLevels:
          ratio = pick(4) / 3.0;
          break;
        case Heights::kSignedZeros:
          ratio = std::vector<double>{0, -0.0, 0, -1}[pick(4)];
          break;
        case Heights::kSpecial:
          ratio = pick(5) == 0 ? special[pick(7)] : uniform(0, 1);
          break;
        case Heights::kSmooth:
          ratio = 0.5 + 0.4 * std::sin(phase + wave * (i + 0.7 * j) / (nx + 1));
          break;
      }
      const float z = static_cast<float>(ratio);
      // Special values and signed zeros stay unscaled. A negative range would turn -1 into the
      // highest level, and the zeros would no longer compete for the maximum.
      vmap(i, j).z = heights == Heights::kSpecial || heights == Heights::kSignedZeros
                         ? z
                         : static_cast<float>(static_cast<double>(z) * range);
    }
  }
  // From far inside one step to well beyond the whole grid.
  const double step = std::min(grid.state.StepX, grid.state.StepY);
  // Drawn evenly in the logarithm, so small radii come up as often as large ones: with 28 cuts as
  // the larger count, from 0.02 to 45.8 steps.
  grid.r = static_cast<float>(step * std::exp(uniform(std::log(0.02), std::log(1.6 * std::max(nx, ny) + 1))));
  if (layout == Layout::kCoincident) grid.r = static_cast<float>(step * uniform(0.5, 3));
  if (pick(4) == 0) {  // a radius that some pair of points lies exactly apart
    // Takes x from one vertex and y from another, which on a separable grid is again a grid point.
    // Both draws may give the same place, and the zero distance is then replaced by one step.
    const BallCutter at{vmap(pick(nx + 1), pick(ny + 1)).x, vmap(0, pick(ny + 1)).y, 0, 0};
    grid.r = at.Distance(vmap(pick(nx + 1), pick(ny + 1)));
    if (!(grid.r > 0)) grid.r = static_cast<float>(step);
  }
  return grid;
}

TEST(CompensationPassTest, EveryMethodGivesTheRecipesBitsOnRandomGrids) {
  std::mt19937 rng(20240611);
  // The options are, in order, the thread count, contact_tables, keep_tables and simd.
  const struct Method {
    const char* name;
    CompensationOptions options;
  } methods[] = {
      {"tables, one thread", {1, true, true, true}}, {"tables, three threads", {3, true, true, true}},
      {"portable lookup", {2, true, true, false}},   {"tables per column", {3, true, false, true}},
      {"per vertex", {3, false, true, true}},
  };
  const Layout layouts[] = {Layout::kRegular, Layout::kCoincident, Layout::kIrregular, Layout::kUneven};
  const Heights kinds[] = {Heights::kRandom, Heights::kFewLevels, Heights::kSignedZeros, Heights::kSpecial,
                           Heights::kSmooth};
  int grids = 0, used_tables = 0;
  for (int round = 0; round < 20; ++round) {
    for (Layout layout : layouts) {
      for (Heights kind : kinds) {
        RandomGrid grid = MakeRandomGrid(rng, layout, kind);
        WorkingState& state = grid.state;
        // Filled column by column; k below walks the results in the same order, so the two loops
        // must stay alike.
        std::vector<float> expected;
        for (int i = 0; i <= state.GridNX; ++i)
          for (int j = 0; j <= state.GridNY; ++j)
            expected.push_back(ReferenceCompensateVertex(state, i, j, grid.r));
        ++grids;
        for (const Method& method : methods) {
          // Refilled for each method, so that a vertex the pass skips shows its input height and
          // not the right answer left by the method before.
          state.VmapNorm = state.Vmap;
          RecordingProgress progress;
          CompensationPass pass(state, grid.r, method.options);
          pass.Run(state, progress);
          if (pass.UsedMethod() != CompensationPass::Method::kPerVertex) ++used_tables;
          EXPECT_EQ(pass.UsedMethod() == CompensationPass::Method::kPerVertex,
                    layout == Layout::kUneven || !method.options.contact_tables);
          std::size_t k = 0;
          // Counts mismatches only, prints the first three, and the assertion after the loops then
          // ends the test.
          int wrong = 0;
          for (int i = 0; i <= state.GridNX; ++i)
            for (int j = 0; j <= state.GridNY; ++j, ++k)
              if (Bits(state.VmapNorm(i, j).z) != Bits(expected[k]) && wrong++ < 3)
                ADD_FAILURE() << method.name << ", grid " << grids << " (" << state.GridNX << " x "
                              << state.GridNY << ", r " << grid.r << "), vertex (" << i << ", " << j
                              << "): " << state.VmapNorm(i, j).z << " for " << expected[k];
          ASSERT_EQ(wrong, 0);
          for (int i = 0; i <= state.GridNX; ++i)  // x and y are not the kernel's to write
            for (int j = 0; j <= state.GridNY; ++j) ASSERT_EQ(state.VmapNorm(i, j).x, state.Vmap(i, j).x);
        }
      }
    }
  }
  // 300 of the 400 grids are even enough for tables and four methods ask for them, which makes
  // 1200 runs.
  EXPECT_GT(used_tables, grids);
}

// A grid large enough for long vector runs, many threads and class counts
// past 8, 16 and 32.
TEST(CompensationPassTest, LargeGridsMatchTheRecipe) {
  std::mt19937 rng(7);
  for (double left : {0.0, 0.37, -812.5}) {
    // The radius used below spans 8.2 of the smaller steps, so the window reaches 9 cells to each
    // side. The offsets change how coordinates round, and with that the spacings between columns.
    WorkingState state = RegularGrid(131, 97, 1 / 131.3, 1 / 96.7, left, -left / 3);
    for (int i = 0; i <= 131; ++i)
      for (int j = 0; j <= 97; ++j)
        state.Vmap(i, j).z = static_cast<float>(0.1 * std::uniform_real_distribution<double>(0, 1)(rng));
    state.VmapNorm = state.Vmap;
    const float r = 0.0625f;
    RecordingProgress progress;
    CompensateGrid(state, r, progress, {0, true, true, true});
    for (int i = 0; i <= 131; ++i)
      for (int j = 0; j <= 97; ++j)
        ASSERT_EQ(Bits(state.VmapNorm(i, j).z), Bits(ReferenceCompensateVertex(state, i, j, r)))
            << "left " << left << ", vertex (" << i << ", " << j << ")";
  }
}

TEST(CompensationPassTest, ReportsOnTheCallingThreadUpToTheLastVertex) {
  // Workers may share the columns, but reports must come from the thread that started the pass,
  // rise strictly and end at the full 301 x 41 = 12341 vertices.
  for (unsigned threads : {1u, 4u, 0u}) {
    WorkingState state = RegularGrid(300, 40, 0.01, 0.01, 0, 0);
    state.VmapNorm = state.Vmap;
    const std::thread::id caller = std::this_thread::get_id();
    struct CheckingProgress final : public Progress {
      void Report(long long begun, long long total) override {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        reports.emplace_back(begun, total);
      }
      std::thread::id caller;
      std::vector<std::pair<long long, long long>> reports;
    } progress;
    // Must be set before the pass runs: a default thread id equals that of no running thread, and
    // every report would fail.
    progress.caller = caller;
    CompensateGrid(state, 0.2f, progress, {threads, true, true, true});
    ASSERT_FALSE(progress.reports.empty());
    EXPECT_EQ(progress.reports.back(), std::make_pair(301LL * 41, 301LL * 41));
    for (std::size_t k = 0; k < progress.reports.size(); ++k) {
      EXPECT_GE(progress.reports[k].first, 1);
      EXPECT_EQ(progress.reports[k].second, 301LL * 41);
      if (k > 0) {
        EXPECT_GT(progress.reports[k].first, progress.reports[k - 1].first);
      }
    }
  }
}

}  // namespace
}  // namespace tessary
