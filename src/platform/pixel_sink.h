#pragma once

#include <cstdint>

namespace tessary {

// A picture the core draws grey pixels into; column to the right and row
// downwards from the top left.
class PixelSink {
 public:
  virtual ~PixelSink() = default;
  virtual void SetPixel(int column, int row, std::uint8_t grey) = 0;
};

}  // namespace tessary
