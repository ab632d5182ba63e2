#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pixel_rgb.h"

namespace tessary {

// Copies a picture held as 0xAARRGGBB words (row-major, rows stride_words
// words apart, as a 32-bit RGB or ARGB image keeps them) into matrix, which
// holds width x height pixels column by column: pixel (x, y) at
// x * height + y, so this is a transpose. Alpha is ignored: each element
// gets the stored red, green and blue of its pixel.
void FillColorMatrix(const std::uint32_t* argb, int width, int height, std::ptrdiff_t stride_words,
                     PixelRGB* matrix);

}  // namespace tessary
