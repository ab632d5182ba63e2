/*
 * Splits a colour value into its three channels and joins them to the pointer's position as one
 * line of text.
 */
#include "ui/pixel_readout.h"

#include "image/color_value.h"
#include "format/number_text.h"

namespace tessary {

std::string PixelReadout(float x, float y, std::int32_t color) {
  const float r = RedOf(color), g = GreenOf(color), b = BlueOf(color);
  return "X:" + NumberText(x) + " Y:" + NumberText(y) + " Red:" + NumberText(r) + " Green:" + NumberText(g) +
         " Blue:" + NumberText(b);
}

}  // namespace tessary
