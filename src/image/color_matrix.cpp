#include "image/color_matrix.h"

#include <algorithm>

namespace tessary {
namespace {

// A tile is kTileX source columns by kTileY source rows. kTileX words make
// one 64-byte line of each source row, and a tile's source lines (16 KiB)
// and its destination runs (12 KiB) stay in the first-level cache together
// while the tile is turned round.
constexpr int kTileX = 16;
constexpr int kTileY = 256;

inline PixelRGB Split(std::uint32_t word) {
  return PixelRGB{static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 8),
                  static_cast<std::uint8_t>(word)};
}

}  // namespace

void FillColorMatrix(const std::uint32_t* argb, int width, int height, std::ptrdiff_t stride_words,
                     Grid<PixelRGB>& matrix) {
  if (width <= 0 || height <= 0) return;
  PixelRGB* const out = matrix.Data();
  const std::size_t column = matrix.Stride();
  for (int y0 = 0; y0 < height; y0 += kTileY) {
    const int y1 = std::min(height, y0 + kTileY);
    for (int x0 = 0; x0 < width; x0 += kTileX) {
      const int x1 = std::min(width, x0 + kTileX);
      for (int x = x0; x < x1; ++x) {
        const std::uint32_t* in = argb + static_cast<std::ptrdiff_t>(y0) * stride_words + x;
        PixelRGB* dst = out + static_cast<std::size_t>(x) * column + static_cast<std::size_t>(y0);
        for (int y = y0; y < y1; ++y, in += stride_words) *dst++ = Split(*in);
      }
    }
  }
}

}  // namespace tessary
