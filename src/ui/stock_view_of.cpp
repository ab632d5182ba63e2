/*
 * Turns a simulated stock and the relief it is compared with into flat, row-by-row arrays for
 * drawing. It first judges the relief's grid points one by one, then walks the finer stock cells,
 * blending the relief's height between four grid points and taking the kind of the nearest one.
 */
#include "ui/stock_view_of.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "simulation/simulator.h"
#include "simulation/stock_report.h"

namespace tessary {

StockView StockViewOf(const Simulator& simulator, const Grid<Vertex>& relief, double tolerance,
                      std::vector<std::string> report) {
  const StockField& stock = simulator.Stock();
  const StockPlan& plan = simulator.Plan();
  StockView view;
  view.nx = stock.columns;
  view.ny = stock.rows;
  view.x0 = static_cast<float>(stock.x0);
  view.y0 = static_cast<float>(stock.y0);
  view.cell_x = static_cast<float>(stock.hx);
  view.cell_y = static_cast<float>(stock.hy);
  view.tolerance = static_cast<float>(tolerance);
  view.stock.assign(stock.z.begin(), stock.z.end());
  // A cell not reached below keeps a relief that is not a number, and kind 0.
  view.relief.assign(view.stock.size(), std::numeric_limits<float>::quiet_NaN());
  view.kind.assign(view.stock.size(), 0);
  view.report = std::move(report);
  view.path = simulator.Outline().Points();
  const int max_i = relief.MaxI(), max_j = relief.MaxJ();
  if (plan.resolution < 1 || max_i < 0 || max_j < 0) return view;
  // Each grid point's kind, as the report counts it, and the deepest gouge
  // (the first of equals, as the report takes it).
  Grid<std::uint8_t> kinds;
  kinds.Resize(max_i, max_j);
  double deepest = 0;
  for (int i = 0; i <= max_i; ++i)
    for (int j = 0; j <= max_j; ++j) {
      const float at = StockAtPoint(stock, plan, i, j);
      const double above = at - static_cast<double>(relief(i, j).z);
      // 2 is a gouge, 1 is material left. With a tolerance of 0.01, stock 0.02 below the relief
      // gives 2, and a difference of exactly the tolerance gives 0.
      kinds(i, j) = -above > tolerance ? 2 : above > tolerance ? 1 : 0;
      if (-above > tolerance && -above > deepest) {
        deepest = -above;
        view.deepest_gouge = StockView::Spot{relief(i, j).x, relief(i, j).y, at, relief(i, j).z};
      }
    }
  const double resolution = plan.resolution;
  for (int row = 0; row < view.ny; ++row) {
    // Cells to grid steps: with a margin of 3 and a resolution of 4, row 5 lies at 0.5.
    const double v = (row - plan.margin_y) / resolution;
    if (v < 0 || v > max_j) continue;
    // The last grid line belongs to the square before it: with max_j 4, v = 4 gives j0 = 3 and fv
    // = 1. A single line gives j0 = j1 = 0.
    const int j0 = std::min(static_cast<int>(v), std::max(max_j - 1, 0)), j1 = std::min(j0 + 1, max_j);
    const double fv = v - j0;
    for (int column = 0; column < view.nx; ++column) {
      const double u = (column - plan.margin_x) / resolution;
      if (u < 0 || u > max_i) continue;
      const int i0 = std::min(static_cast<int>(u), std::max(max_i - 1, 0)), i1 = std::min(i0 + 1, max_i);
      const double fu = u - i0;
      const double z = (1 - fu) * (1 - fv) * relief(i0, j0).z + fu * (1 - fv) * relief(i1, j0).z +
                       (1 - fu) * fv * relief(i0, j1).z + fu * fv * relief(i1, j1).z;
      const std::size_t at = static_cast<std::size_t>(row) * view.nx + column;
      view.relief[at] = static_cast<float>(z);
      view.kind[at] = kinds(static_cast<int>(std::lround(u)), static_cast<int>(std::lround(v)));
    }
  }
  return view;
}

}  // namespace tessary
