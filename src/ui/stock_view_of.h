#pragma once

#include <string>
#include <vector>

#include "model/grid.h"
#include "preview/stock_view.h"

namespace tessary {

class Simulator;

// The 3D view's input from a finished simulation: the swept stock, cell by
// cell; the relief (the heights the stock is compared with, in the same
// units) between its grid points, and none on the margin beyond the part;
// each cell a gouge or material left as its nearest grid point is by more
// than tolerance, as in the report and the render; and the report's lines.
StockView StockViewOf(const Simulator& simulator, const Grid<Vertex>& relief, double tolerance,
                      std::vector<std::string> report);

}  // namespace tessary
