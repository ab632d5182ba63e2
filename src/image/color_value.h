#pragma once

#include <cstdint>

namespace tessary {

// A colour value holds red in bits 0-7, green in 8-15 and blue in 16-23;
// -1 stands for a point off the surface (and splits into 255, 0, 0).
inline std::uint8_t RedOf(std::int32_t c) { return static_cast<std::uint8_t>(c & 0xff); }
inline std::uint8_t GreenOf(std::int32_t c) { return static_cast<std::uint8_t>((c / 256) & 0xff); }
inline std::uint8_t BlueOf(std::int32_t c) { return static_cast<std::uint8_t>((c / 65536) & 0xff); }

inline std::int32_t ColorValue(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<std::int32_t>(r) | (static_cast<std::int32_t>(g) << 8) | (static_cast<std::int32_t>(b) << 16);
}

}  // namespace tessary
