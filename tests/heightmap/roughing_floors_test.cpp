// The safe height of a straight move over the relief, and the roughing
// floors built on it.
#include "heightmap/roughing_floors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fakes.h"
#include "heightmap/relief_links.h"
#include "model/working_state.h"
#include "platform/messages.h"

namespace tessary {
namespace {

using testing::RecordingMessages;

// A grid of ratios over 0.1 steps; heights depth * z + bottom.
Grid<Vertex> GridOf(int nx, int ny, float (*ratio)(int, int)) {
  Grid<Vertex> grid;
  grid.Resize(nx, ny);
  for (int i = 0; i <= nx; ++i)
    for (int j = 0; j <= ny; ++j) grid(i, j) = {0.1f * i, 0.1f * j, ratio(i, j)};
  return grid;
}

float Spike(int i, int j) { return i == 5 && j == 5 ? 1.0f : 0.0f; }

TEST(ReliefLinks, TheHighestPointInReachLessTheCutterProfileAtItsDistance) {
  const Grid<Vertex> grid = GridOf(10, 10, Spike);
  const Cutter ball = Cutter::Ball(0.25f);
  const ReliefLinks links(grid, ball, 1, -1);  // heights -1 ... 0
  // Along y = 0.35, 0.15 from the spike at (0.5, 0.5): it lies in reach.
  const float near = links.SafeHeight(0.2f, 0.35f, 0.8f, 0.35f);
  EXPECT_NEAR(near, 0 - (0.25 - std::sqrt(0.25 * 0.25 - 0.15 * 0.15)), 1e-6);
  // Past its end the distance is to the end point.
  EXPECT_NEAR(links.SafeHeight(0.0f, 0.5f, 0.3f, 0.5f), 0 - (0.25 - std::sqrt(0.25 * 0.25 - 0.2 * 0.2)),
              1e-6);
  // Out of reach only the flat floor counts.
  EXPECT_EQ(links.SafeHeight(0.0f, 0.0f, 0.0f, 0.1f), -1.0f);
  // A flat end mill lifts nothing within its reach.
  EXPECT_EQ(ReliefLinks(grid, Cutter::Flat(0.25f), 1, -1).SafeHeight(0.2f, 0.35f, 0.8f, 0.35f), 0.0f);
}

float Waves(int i, int j) { return 0.5f + 0.4f * std::sin(0.9f * i) * std::cos(0.7f * j); }

TEST(RoughingFloors, EveryMoveBetweenNeighboursAtTheirFloorsClearsTheReliefByTheAllowance) {
  WorkingState state;
  state.Vmap = GridOf(12, 9, Waves);
  state.GridNX = 12;
  state.GridNY = 9;
  state.StepX = state.StepY = 0.1f;
  std::vector<float> relief(state.Vmap.Size());
  for (std::size_t k = 0; k < relief.size(); ++k) relief[k] = state.Vmap.Data()[k].z;
  const float depth = 0.5f, bottom = -0.5f, allowance = 0.01f;
  for (const Cutter& cutter : {Cutter::Flat(0.15f), Cutter::Ball(0.2f), Cutter::VBit(0.2f, 0.5, 0.02)}) {
    Grid<Vertex> floors;
    RecordingMessages messages;
    NoProgress progress;
    ASSERT_TRUE(RoughingFloors(state, relief, cutter, depth, bottom, allowance, messages, progress, floors));
    EXPECT_TRUE(messages.shown.empty());
    auto clear = [&](const Vertex& a, const Vertex& b) {
      // The cutter's tip at the lower of the two floors, all along a-b.
      const double z = std::min(a.z, b.z);
      for (int s = 0; s <= 20; ++s) {
        const double x = a.x + (b.x - a.x) * s / 20.0, y = a.y + (b.y - a.y) * s / 20.0;
        for (std::size_t k = 0; k < relief.size(); ++k) {
          const Vertex& v = state.Vmap.Data()[k];
          const double lift = cutter.Profile(std::hypot(v.x - x, v.y - y));
          if (!std::isfinite(lift)) continue;
          const double height = static_cast<double>(depth) * relief[k] + bottom;
          if (z + lift < height + allowance - 1e-5) return false;
        }
      }
      return true;
    };
    for (int i = 0; i <= 12; ++i)
      for (int j = 0; j <= 9; ++j) {
        if (i < 12) {
          EXPECT_TRUE(clear(floors(i, j), floors(i + 1, j))) << i << ", " << j << " along X";
        }
        if (j < 9) {
          EXPECT_TRUE(clear(floors(i, j), floors(i, j + 1))) << i << ", " << j << " along Y";
        }
      }
  }
}

}  // namespace
}  // namespace tessary
