#pragma once

#include <cstdint>
#include <string>

namespace tessary {

// The status text for the pointer at x, y over a pixel of colour value
// color: "X: 12 Y: 7 Red: 255 Green: 128 Blue: 0". A point off the picture
// (-1) reads as red 255, green 0, blue 0.
std::string PixelReadout(float x, float y, std::int32_t color);

}  // namespace tessary
