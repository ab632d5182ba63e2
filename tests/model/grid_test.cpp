/*
 * Checks that a grid's bounds are inclusive, its second index runs contiguously and a resize
 * clears it.
 */
#include <gtest/gtest.h>

#include "model/grid.h"

namespace tessary {
namespace {

TEST(Grid, InclusiveBoundsAndContiguousSecondIndex) {
  Grid<int> grid;
  EXPECT_TRUE(grid.Empty());
  grid.Resize(50, 50);
  // Indices 0 to 50 make 51 elements each way, so the last one sits at offset 2600.
  EXPECT_EQ(grid.Size(), 51u * 51u);
  EXPECT_EQ(grid.MaxI(), 50);
  EXPECT_EQ(grid.MaxJ(), 50);
  grid(50, 50) = 7;
  EXPECT_EQ(&grid(3, 1), &grid(3, 0) + 1);
  EXPECT_EQ(&grid(50, 50), grid.Data() + grid.Size() - 1);
}

TEST(Grid, ResizeDiscardsEveryElement) {
  Grid<int> grid;
  grid.Resize(2, 3);
  for (int i = 0; i <= 2; ++i)
    for (int j = 0; j <= 3; ++j) grid(i, j) = 9;
  grid.Resize(3, 1);
  for (int i = 0; i <= 3; ++i)
    for (int j = 0; j <= 1; ++j) EXPECT_EQ(grid(i, j), 0);
}

}  // namespace
}  // namespace tessary
