#pragma once

#include "model/grid.h"
#include "simulation/simulator.h"

namespace tessary {

class RgbPixelSink;

inline constexpr int kMaxRenderSide = 2048;

// The size of the render of a stock field: every cell, or every n-th on
// both axes so that the longer side is at most max_side pixels.
struct RenderSize {
  int columns = 0, rows = 0, stride = 1;
};
RenderSize StockRenderSize(const StockPlan& plan, int max_side = kMaxRenderSide);

// Draws the stock as shaded relief, lit from the upper left, north up:
// row 0 is the stock's top edge. Where the nearest grid point of the
// relief is gouged by more than tolerance the pixel is tinted red; where
// more than tolerance of material is left there, blue.
void RenderStock(const Simulator& simulator, const Grid<Vertex>& relief, double tolerance, RgbPixelSink& sink,
                 int max_side = kMaxRenderSide);

}  // namespace tessary
