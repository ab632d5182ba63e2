#pragma once

#include <cstddef>
#include <cstdint>

#include "model/grid.h"

namespace tessary {

// Copies a picture held as 0xAARRGGBB words (row-major, rows stride_words
// words apart, as a 32-bit RGB or ARGB image keeps them) into matrix, which
// must already be sized to (width - 1, height - 1). matrix is indexed
// (x, y) with y contiguous, so this is a transpose. Alpha is ignored: each
// element gets the stored red, green and blue of its pixel.
void FillColorMatrix(const std::uint32_t* argb, int width, int height, std::ptrdiff_t stride_words,
                     Grid<PixelRGB>& matrix);

}  // namespace tessary
