/*
 * Draws the simulated stock as a shaded picture, one output row at a time from the top down.
 * StockRenderSize picks a stride that fits the picture to the side limit, and RenderStock samples
 * the field at that stride. Brightness comes from the local slope, and the tint from comparing the
 * stock with the relief at the nearest grid point.
 */
#include "simulation/render_stock.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/pixel_sink.h"
#include "simulation/stock_report.h"

namespace tessary {

RenderSize StockRenderSize(const StockPlan& plan, int max_side) {
  RenderSize size;
  const int longer = std::max(plan.columns, plan.rows);
  // Rounds up so that the longer side fits: 5000 cells with a limit of 2048 give stride 3 and 1667
  // pixels.
  size.stride = std::max(1, (longer + max_side - 1) / std::max(1, max_side));
  size.columns = (plan.columns + size.stride - 1) / size.stride;
  size.rows = (plan.rows + size.stride - 1) / size.stride;
  return size;
}

void RenderStock(const Simulator& simulator, const Grid<Vertex>& relief, double tolerance, RgbPixelSink& sink,
                 int max_side) {
  const StockField& stock = simulator.Stock();
  const StockPlan& plan = simulator.Plan();
  const RenderSize size = StockRenderSize(plan, max_side);
  const int s = size.stride;
  // The light, from the upper left and above.
  const double lx = -1 / std::sqrt(3.0), ly = 1 / std::sqrt(3.0), lz = 1 / std::sqrt(3.0);
  std::vector<PixelRGB> line(static_cast<std::size_t>(size.columns));
  auto height = [&](int column, int row) {
    return static_cast<double>(
        stock.At(std::clamp(column, 0, stock.columns - 1), std::clamp(row, 0, stock.rows - 1)));
  };
  for (int y = 0; y < size.rows; ++y) {
    // Field rows count upward from the bottom while picture rows count downward, hence the flip.
    const int row = stock.rows - 1 - y * s;
    for (int x = 0; x < size.columns; ++x) {
      const int column = x * s;
      // The slope is taken across one stride to either side, so it matches the spacing of the
      // pixels; height() clamps the cells at the edges.
      const double gx = (height(column + s, row) - height(column - s, row)) / (2 * s * stock.hx);
      const double gy = (height(column, row + s) - height(column, row - s)) / (2 * s * stock.hy);
      const double n = std::sqrt(gx * gx + gy * gy + 1);
      // This is the dot product of the unit normal (-gx, -gy, 1) / n with the light; slopes facing
      // away stop at 0.
      const double light = std::max(0.0, (-gx * lx - gy * ly + lz) / n);
      // Dividing by lz makes flat ground the reference: 0.15 + 0.68 = 0.83, a grey of 212. Unlit
      // slopes keep 0.15, and steeper lit ones are capped at white.
      const double grey = 255 * std::min(1.0, 0.15 + 0.85 * light / lz * 0.8);
      PixelRGB pixel;
      pixel.R = pixel.G = pixel.B = static_cast<std::uint8_t>(std::lround(std::clamp(grey, 0.0, 255.0)));
      // The nearest grid point, if the cell lies on the part.
      const int gi = static_cast<int>(std::lround(static_cast<double>(column - plan.margin_x) / plan.resolution));
      // Takes off the margin, then converts cells to grid steps: row 17 with a margin of 10 and a
      // resolution of 4 gives 1.75, so point 2. Margin cells more than half a step out fall
      // outside the range tested next and stay grey.
      const int gj = static_cast<int>(std::lround(static_cast<double>(row - plan.margin_y) / plan.resolution));
      if (gi >= 0 && gj >= 0 && gi <= relief.MaxI() && gj <= relief.MaxJ()) {
        const double above = StockAtPoint(stock, plan, gi, gj) - static_cast<double>(relief(gi, gj).z);
        if (-above > tolerance) {
          // The shading stays visible through the tint: flat ground becomes (227, 63, 63).
          pixel = {static_cast<std::uint8_t>(std::min(255.0, 90 + grey * 0.65)),
                   static_cast<std::uint8_t>(grey * 0.3), static_cast<std::uint8_t>(grey * 0.3)};
        } else if (above > tolerance) {
          pixel = {static_cast<std::uint8_t>(grey * 0.55), static_cast<std::uint8_t>(grey * 0.7),
                   static_cast<std::uint8_t>(std::min(255.0, 70 + grey * 0.75))};
        }
      }
      line[static_cast<std::size_t>(x)] = pixel;
    }
    sink.SetRow(y, line.data(), size.columns);
  }
}

}  // namespace tessary
