/*
 * Checks the two colour layouts the program converts between: a colour value with red in its low
 * byte, and picture words with red above green above blue. The colour functions are tried on fixed
 * values and put together again. FillColorMatrix is held to a simple per-pixel loop over sizes,
 * strides and alpha values that a tiled copy could get wrong.
 */
#include "image/color_matrix.h"
#include "model/grid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "image/color_value.h"

namespace tessary {
namespace {

TEST(ColorValue, SplitsIntoChannels) {
  struct Case {
    std::int32_t value;
    int r, g, b;
  };
  const Case cases[] = {
      {0x332211, 0x11, 0x22, 0x33},
      {-1, 255, 0, 0},  // off the surface
      {0, 0, 0, 0},
      {0xFFFFFF, 255, 255, 255},
      {0x0000FF, 255, 0, 0},
      {0xFF0000, 0, 0, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(RedOf(c.value), c.r);
    EXPECT_EQ(GreenOf(c.value), c.g);
    EXPECT_EQ(BlueOf(c.value), c.b);
    // -1 is left out because it splits into plain red, which recombines to 0x0000FF and not to -1.
    if (c.value >= 0) {
      EXPECT_EQ(ColorValue(RedOf(c.value), GreenOf(c.value), BlueOf(c.value)), c.value);
    }
  }
}

// The plain per-pixel copy the fill must match exactly.
void ReferenceFill(const std::vector<std::uint32_t>& argb, int width, int height, std::ptrdiff_t stride,
                   Grid<PixelRGB>& matrix) {
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y) {
      // Rows start stride words apart, not width, so the padding at the end of a row is stepped
      // over.
      const std::uint32_t w = argb[static_cast<std::size_t>(y * stride + x)];
      matrix(x, y) =
          PixelRGB{static_cast<std::uint8_t>((w >> 16) & 0xff), static_cast<std::uint8_t>((w >> 8) & 0xff),
                   static_cast<std::uint8_t>(w & 0xff)};
    }
}

TEST(FillColorMatrix, MatchesPerPixelCopyOnOddSizesAndStrides) {
  struct Case {
    int width, height, stride;
  };
  // Sizes on, just off and well past the edges of the fill's tiles, and
  // rows padded with words that must never be read into the matrix.
  const Case cases[] = {{1, 1, 1},     {3, 2, 3},       {3, 2, 7},   {16, 256, 16},
                        {17, 257, 19}, {15, 255, 15},   {1, 600, 5}, {600, 1, 600},
                        {33, 513, 40}, {301, 299, 301}, {2, 3, 4}};
  std::uint32_t seed = 12345;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " stride " << c.stride);
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(c.stride) * c.height);
    // A fixed seed and wrapping unsigned arithmetic give the same words on each run. The padding
    // is filled as well, so a pixel taken from it would almost surely differ from the expected
    // one.
    for (std::uint32_t& w : argb) w = seed = seed * 1664525u + 1013904223u;  // alpha varies too
    Grid<PixelRGB> expected, actual;
    // The fill gets a bare pointer and cannot size the matrix, so it must have its full width x
    // height elements beforehand.
    expected.Resize(c.width - 1, c.height - 1);
    actual.Resize(c.width - 1, c.height - 1);
    ReferenceFill(argb, c.width, c.height, c.stride, expected);
    FillColorMatrix(argb.data(), c.width, c.height, c.stride, actual.Data());
    ASSERT_EQ(actual.Size(), expected.Size());
    for (int x = 0; x < c.width; ++x)
      for (int y = 0; y < c.height; ++y) ASSERT_EQ(actual(x, y), expected(x, y)) << "at " << x << ", " << y;
  }
}

TEST(FillColorMatrix, IgnoresAlpha) {
  // The first two words differ only in their top byte and must give the same pixel.
  const std::vector<std::uint32_t> argb = {0x00112233u, 0xFF112233u, 0x80445566u};
  Grid<PixelRGB> matrix;
  matrix.Resize(2, 0);
  FillColorMatrix(argb.data(), 3, 1, 3, matrix.Data());
  EXPECT_EQ(matrix(0, 0), (PixelRGB{0x11, 0x22, 0x33}));
  EXPECT_EQ(matrix(1, 0), (PixelRGB{0x11, 0x22, 0x33}));
  EXPECT_EQ(matrix(2, 0), (PixelRGB{0x44, 0x55, 0x66}));
}

}  // namespace
}  // namespace tessary
