#pragma once

#include <cstdint>
#include <string>

#include "model/grid.h"

namespace tessary {

class PictureSurface;

// The state all operations share for the life of the process.
struct WorkingState {
  std::int32_t ImageWidth = 0;
  std::int32_t ImageHeight = 0;
  bool ImageLoaded = false;
  Grid<PixelRGB> ColorMatrix;  // (x, y), y = 0 the top row of the picture

  Grid<Vertex> Vmap;      // (i, j), j = 0 the part's bottom edge
  Grid<Vertex> VmapNorm;  // compensation only
  std::int32_t GridNX = 0;
  std::int32_t GridNY = 0;
  float StepX = 0;
  float StepY = 0;

  bool InvertRed = false, InvertGreen = false, InvertBlue = false;
  bool IgnoreRed = false, IgnoreGreen = false, IgnoreBlue = false;

  std::string StatusText;

  // The picture window's picture box, set by the main window's start-up; not
  // owned. The batch front end passes its own surface to LoadImage instead.
  PictureSurface* Surface = nullptr;
};

}  // namespace tessary
