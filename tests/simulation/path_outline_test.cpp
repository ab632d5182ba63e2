#include "simulation/path_outline.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessary {
namespace {

using Kind = PathPoint::Kind;

// A raster of passes: a rapid up, across and down, then feeds along.
void AddPasses(PathOutline& outline, int passes, int points_per_pass) {
  for (int p = 0; p < passes; ++p) {
    outline.Add(true, {static_cast<double>(p), 0, 1});
    outline.Add(true, {static_cast<double>(p), 0, 0});
    for (int k = 1; k <= points_per_pass; ++k) outline.Add(false, {static_cast<double>(p), k * 0.01, -0.1});
  }
}

TEST(PathOutline, KeepsEveryMoveWhileThereIsRoom) {
  PathOutline outline(100);
  outline.Add(true, {0, 0, 1});
  outline.Add(false, {0, 1, 0});
  outline.Lift();
  outline.Add(false, {2, 2, 0});
  outline.Add(true, {2, 3, 1});
  const std::vector<PathPoint>& points = outline.Points();
  ASSERT_EQ(points.size(), 4u);
  const Kind kinds[] = {Kind::kStart, Kind::kFeed, Kind::kStart, Kind::kRapid};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(points[k].kind, kinds[k]) << k;
  EXPECT_EQ(points[3].y, 3.0f);
  PathOutline none;  // no room: nothing kept
  none.Add(true, {1, 1, 1});
  EXPECT_TRUE(none.Points().empty());
}

// Past its room it keeps every second, fourth ... move, but every turn
// from rapids to feeds and back, both ends of it, and the last point.
TEST(PathOutline, StaysWithinItsRoomAndKeepsTheTurns) {
  constexpr int kPasses = 200, kPerPass = 500;
  PathOutline outline(4096);
  AddPasses(outline, kPasses, kPerPass);
  outline.Close();
  const std::vector<PathPoint>& points = outline.Points();
  EXPECT_LE(points.size(), 4096u);
  EXPECT_GE(outline.Stride(), 16u);
  int rapids = 0;
  for (std::size_t k = 1; k < points.size(); ++k) {
    if (points[k].kind != Kind::kRapid) continue;
    ++rapids;
    // Every rapid line runs from a pass's last feed point (or the start)
    // to the top of the next pass, or from there down to its start.
    const bool up = points[k].z == 1.0f, down = points[k].z == 0.0f;
    ASSERT_TRUE(up || down) << k;
    if (up && k > 1) {
      EXPECT_FLOAT_EQ(points[k - 1].y, kPerPass * 0.01f) << k;
    }
    if (down) {
      EXPECT_EQ(points[k - 1].z, 1.0f) << k;
    }
  }
  EXPECT_EQ(rapids, 2 * kPasses - 1);  // the first point starts the outline
  EXPECT_FLOAT_EQ(points.back().y, kPerPass * 0.01f);
  EXPECT_EQ(points.back().x, kPasses - 1.0f);
}

// A path that turns at every move fills the room with turns; the outline
// ends there rather than growing.
TEST(PathOutline, ANonStopTurningPathEndsAtItsRoom) {
  PathOutline outline(64);
  for (int k = 0; k < 10000; ++k) outline.Add(k % 2 == 0, {static_cast<double>(k), 0, 0});
  EXPECT_EQ(outline.Points().size(), 64u);
  EXPECT_EQ(outline.Points()[1].x, 1.0f);
}

}  // namespace
}  // namespace tessary
