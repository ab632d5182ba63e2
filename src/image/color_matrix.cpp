#include "image/color_matrix.h"

#include <algorithm>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && !defined(TESSARY_PORTABLE)
#include <immintrin.h>
#define TESSARY_FILL_SSSE3 1
#endif

namespace tessary {
namespace {

// The picture is turned round in tiles of kTileX columns by kTileY rows:
// a tile's source (16 KiB) and its destination runs (12 KiB) stay in the
// first-level cache together while the tile is copied.
constexpr int kTileX = 16;
constexpr int kTileY = 256;

inline PixelRGB Split(std::uint32_t word) {
  return PixelRGB{static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 8),
                  static_cast<std::uint8_t>(word)};
}

// Pixels x0 <= x < x1, y0 <= y < y1, one at a time.
void FillPlain(const std::uint32_t* argb, std::ptrdiff_t stride, PixelRGB* out, std::size_t column, int x0,
               int x1, int y0, int y1) {
  for (int ty = y0; ty < y1; ty += kTileY) {
    const int ty1 = std::min(y1, ty + kTileY);
    for (int tx = x0; tx < x1; tx += kTileX) {
      const int tx1 = std::min(x1, tx + kTileX);
      for (int x = tx; x < tx1; ++x) {
        const std::uint32_t* in = argb + static_cast<std::ptrdiff_t>(ty) * stride + x;
        PixelRGB* dst = out + static_cast<std::size_t>(x) * column + static_cast<std::size_t>(ty);
        for (int y = ty; y < ty1; ++y, in += stride) *dst++ = Split(*in);
      }
    }
  }
}

#ifdef TESSARY_FILL_SSSE3
static_assert(sizeof(PixelRGB) == 3, "the matrix is packed three bytes a pixel");

// Pixels 0 <= x < x1, 0 <= y < y1, both multiples of 4, in blocks of 4 x 4:
// four rows are loaded, turned into four columns, and each column's four
// words become twelve bytes R, G, B, R, G, B, ...
__attribute__((target("ssse3"))) void FillBlocks(const std::uint32_t* argb, std::ptrdiff_t stride,
                                                 PixelRGB* out, std::size_t column, int x1, int y1) {
  // A word 0xAARRGGBB is stored B, G, R, A.
  const __m128i to_rgb = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  auto* bytes = reinterpret_cast<unsigned char*>(out);
  for (int ty = 0; ty < y1; ty += kTileY) {
    const int ty1 = std::min(y1, ty + kTileY);
    for (int tx = 0; tx < x1; tx += kTileX) {
      const int tx1 = std::min(x1, tx + kTileX);
      for (int x = tx; x < tx1; x += 4) {
        const std::uint32_t* in = argb + static_cast<std::ptrdiff_t>(ty) * stride + x;
        unsigned char* dst =
            bytes + 3 * (static_cast<std::size_t>(x) * column + static_cast<std::size_t>(ty));
        for (int y = ty; y < ty1; y += 4, in += 4 * stride, dst += 12) {
          const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
          const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + stride));
          const __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * stride));
          const __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * stride));
          const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpackhi_epi32(r0, r1);
          const __m128i t2 = _mm_unpacklo_epi32(r2, r3), t3 = _mm_unpackhi_epi32(r2, r3);
          const __m128i columns[4] = {_mm_unpacklo_epi64(t0, t2), _mm_unpackhi_epi64(t0, t2),
                                      _mm_unpacklo_epi64(t1, t3), _mm_unpackhi_epi64(t1, t3)};
          for (int k = 0; k < 4; ++k) {
            const __m128i rgb = _mm_shuffle_epi8(columns[k], to_rgb);
            unsigned char* at = dst + 3 * static_cast<std::size_t>(k) * column;
            // Twelve bytes exactly: the next pixel down may already be written.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(at), rgb);
            const std::uint32_t last = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(rgb, 8)));
            std::memcpy(at + 8, &last, 4);
          }
        }
      }
    }
  }
}

bool HaveSsse3() {
  static const bool have = __builtin_cpu_supports("ssse3");
  return have;
}
#endif

}  // namespace

void FillColorMatrix(const std::uint32_t* argb, int width, int height, std::ptrdiff_t stride_words,
                     PixelRGB* matrix) {
  if (width <= 0 || height <= 0) return;
  PixelRGB* const out = matrix;
  const std::size_t column = static_cast<std::size_t>(height);
#ifdef TESSARY_FILL_SSSE3
  if (HaveSsse3()) {
    const int x4 = width & ~3, y4 = height & ~3;
    FillBlocks(argb, stride_words, out, column, x4, y4);
    FillPlain(argb, stride_words, out, column, x4, width, 0, height);  // the columns on the right
    FillPlain(argb, stride_words, out, column, 0, x4, y4, height);     // the rows at the bottom
    return;
  }
#endif
  FillPlain(argb, stride_words, out, column, 0, width, 0, height);
}

}  // namespace tessary
