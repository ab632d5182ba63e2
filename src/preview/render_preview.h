#pragma once

#include <cstdint>

namespace tessary {

struct WorkingState;
class PixelSink;

// The grey of a height ratio: floor(z x 255) when that lies in 0 ... 255,
// otherwise (not a number included) nothing, and the pixel keeps the grey
// drawn before it.
bool GreyOf(float z, std::uint8_t& grey);

// Draws the grid's heights as grey pixels, vertex (i, v) at column i and row
// GridNY - v, black for ratio 0 and white for 1. Columns are drawn from left
// to right, each from its bottom row up; a height without a grey takes that
// of the pixel drawn just before (black before the first). Only the
// (GridNX + 1) x (GridNY + 1) grid pixels are set.
void RenderPreview(const WorkingState& state, PixelSink& sink);

}  // namespace tessary
