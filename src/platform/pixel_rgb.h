#pragma once

#include <cstdint>

namespace tessary {

// One picture pixel's stored red, green and blue.
struct PixelRGB {
  std::uint8_t R = 0, G = 0, B = 0;
  bool operator==(const PixelRGB&) const = default;
};

// How the pixels of a picture with an alpha channel are read where they
// are not fully opaque: at the colour stored under them, or laid over white
// or black (a logo drawn on nothing becomes one drawn on paper).
enum class Transparency { kStored, kWhite, kBlack };

// The same at 16 bits a channel, 0 ... 65535.
struct PixelRGB16 {
  std::uint16_t R = 0, G = 0, B = 0;
  bool operator==(const PixelRGB16&) const = default;
};

}  // namespace tessary
