#pragma once

#include <cstdint>

namespace tessary {

// A picture the core draws grey pixels into; column to the right and row
// downwards from the top left.
class PixelSink {
 public:
  virtual ~PixelSink() = default;
  virtual void SetPixel(int column, int row, std::uint8_t grey) = 0;

  // The block of columns x rows pixels from 0, 0 at once, greys row by row
  // from the top. By default each pixel in drawing order: columns from the
  // left, each from its bottom row up. A sink that holds its pixels in
  // memory copies the block in one go instead.
  virtual void SetPixels(int columns, int rows, const std::uint8_t* greys) {
    for (int column = 0; column < columns; ++column)
      for (int row = rows - 1; row >= 0; --row) SetPixel(column, row, greys[row * columns + column]);
  }
};

}  // namespace tessary

#include "platform/pixel_rgb.h"

namespace tessary {

// A colour picture the core draws row by row from the top, each row of
// columns pixels from the left.
class RgbPixelSink {
 public:
  virtual ~RgbPixelSink() = default;
  virtual void SetRow(int row, const PixelRGB* pixels, int columns) = 0;
};

}  // namespace tessary
