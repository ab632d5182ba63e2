/*
 * Pins FilterHeight to exact single-precision results and checks that ApplyHeightFilter carries a
 * filter over a whole grid. Heights pass through a list of filters one at a time, each result
 * feeding the next. The expected values show kTopBottomAmp taking the square root above 0.5,
 * squaring below it and leaving 0.5 itself alone.
 */
#include "heightmap/height_filters.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "model/job_settings.h"

namespace tessary {
namespace {

// Filters in the order of their boxes, as ApplyFilters composes them.
float Filtered(std::vector<int> filters, float z) {
  for (int filter : filters) z = FilterHeight(filter, z);
  return z;
}

TEST(FilterHeightTest, EdgeValues) {
  const std::vector<int> all = {kHeightSquared, kInvertHeight, kTopBottomAmp, kHeightRooted};
  // 0.50000006 and 0.49999997 are the floats next to 0.5, so they catch a threshold that is off by
  // a single step.
  struct Case {
    std::vector<int> filters;
    float z, expected;
  } cases[] = {
      {{kHeightSquared}, 0, 0},
      {{kHeightSquared}, 1, 1},
      {{kHeightSquared}, 0.5f, 0.25f},
      {{kInvertHeight}, 0, 1},
      {{kInvertHeight}, 1, 0},
      {{kInvertHeight}, 0.25f, 0.75f},
      {{kTopBottomAmp}, 0, 0},
      {{kTopBottomAmp}, 1, 1},
      {{kTopBottomAmp}, 0.5f, 0.5f},
      {{kTopBottomAmp}, 0.75f, 0.8660254f},
      {{kTopBottomAmp}, 0.25f, 0.0625f},
      {{kTopBottomAmp}, 0.50000006f, 0.70710683f},
      {{kTopBottomAmp}, 0.49999997f, 0.24999997f},
      {{kHeightRooted}, 0, 0},
      {{kHeightRooted}, 1, 1},
      {{kHeightRooted}, 0.25f, 0.5f},
      {all, 0.5f, 0.9306049f},  // 0.25, 0.75, 0.8660254 on the way
      {all, 0.75f, 0.4375f},    // 0.5625, 0.4375, 0.19140625 on the way
      {{kHeightSquared, kInvertHeight, kTopBottomAmp}, 0.5f, 0.8660254f},
      {{kHeightSquared, kInvertHeight, kTopBottomAmp}, 0.75f, 0.19140625f},
  };
  for (const Case& c : cases) EXPECT_EQ(Filtered(c.filters, c.z), c.expected) << "z " << c.z;
}

TEST(FilterHeightTest, SquaredThenRootedGivesBackEveryHeight) {
  // Every ratio a pixel can give, and singles spread over 2^-60 ... 1.
  for (int count = 1; count <= 3; ++count)
    for (int sum = 0; sum <= 255 * count; ++sum) {
      const float z = static_cast<float>((static_cast<double>(sum) / count) * (1.0 / 255));
      ASSERT_EQ(Filtered({kHeightSquared, kHeightRooted}, z), z) << z;
    }
  // Consecutive bit patterns of positive floats are consecutive values, so stepping the integer
  // walks up through the exponents. The start at 2^-60 keeps the square, 2^-120, above the
  // smallest normal float, 2^-126, where precision would be lost.
  for (std::uint32_t bits = std::bit_cast<std::uint32_t>(0x1p-60f);
       bits <= std::bit_cast<std::uint32_t>(1.0f); bits += 331) {
    const float z = std::bit_cast<float>(bits);
    ASSERT_EQ(Filtered({kHeightSquared, kHeightRooted}, z), z) << z;
  }
}

TEST(ApplyHeightFilterTest, ReachesTheLastColumnAndRowAndLeavesXY) {
  Grid<Vertex> vmap;
  // Highest indices, both inclusive: 4 x 3 points. A loop that stops before MaxI or MaxJ would
  // leave 0.25 behind.
  vmap.Resize(3, 2);
  for (int i = 0; i <= 3; ++i)
    for (int j = 0; j <= 2; ++j) vmap(i, j) = Vertex{float(i), float(j), 0.25f};
  ApplyHeightFilter(vmap, kInvertHeight);
  for (int i = 0; i <= 3; ++i) {
    for (int j = 0; j <= 2; ++j) {
      EXPECT_EQ(vmap(i, j).z, 0.75f) << i << ", " << j;
      EXPECT_EQ(vmap(i, j).x, float(i));
      EXPECT_EQ(vmap(i, j).y, float(j));
    }
  }
}

}  // namespace
}  // namespace tessary
