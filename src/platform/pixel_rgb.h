#pragma once

#include <cstdint>

namespace tessary {

// One picture pixel's stored red, green and blue.
struct PixelRGB {
  std::uint8_t R = 0, G = 0, B = 0;
  bool operator==(const PixelRGB&) const = default;
};

// The same at 16 bits a channel, 0 ... 65535.
struct PixelRGB16 {
  std::uint16_t R = 0, G = 0, B = 0;
  bool operator==(const PixelRGB16&) const = default;
};

}  // namespace tessary
