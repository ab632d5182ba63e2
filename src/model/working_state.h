#pragma once

#include <cstdint>
#include <string>

#include "model/grid.h"
#include "model/tool_setting.h"
#include "platform/pixel_rgb.h"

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

  // Choices beyond the window's fields, each off by default so that a job
  // with the defaults gives the files it always gave. Set before the
  // picture is loaded.
  ToolSetting Tool;             // the cutter compensation works for
  bool PreciseHeights = false;  // heights from all 16 bits of a 16-bit picture
  bool AreaSampling = false;    // each grid point the mean of the pixels its cell covers
  Transparency TransparentAs = Transparency::kStored;  // pixels not fully opaque
  // With PreciseHeights and a picture of more than 8 bits a channel: every
  // pixel's 16-bit red, green and blue, laid out as ColorMatrix. Empty
  // otherwise.
  Grid<PixelRGB16> DeepColorMatrix;

  // The picture window's picture box, set by the main window's start-up; not
  // owned. The batch front end passes its own surface to LoadImage instead.
  PictureSurface* Surface = nullptr;
};

}  // namespace tessary
