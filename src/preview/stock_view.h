#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/path_point.h"

namespace tessary {

// What the 3D view shows: the carved stock and the intended relief as two
// height fields over the same cells, cell (i, j) at x0 + i x cell_x,
// y0 + j x cell_y (j = 0 the part's bottom edge), heights row by row
// (index j x nx + i). A cell whose stock lies below its relief by more than
// the tolerance is a gouge; above it by more, material left; unless kind
// gives each cell's own (0 neither, 1 material left, 2 gouge). A relief of
// not a number is none (off the part). The report's lines are shown beside
// the view as they are.
struct StockView {
  int nx = 0, ny = 0;
  float x0 = 0, y0 = 0, cell_x = 1, cell_y = 1;
  std::vector<float> stock, relief;
  float tolerance = 0;
  std::vector<std::uint8_t> kind;  // empty: from the heights and the tolerance
  std::vector<std::string> report;
  std::vector<PathPoint> path;  // the toolpath's outline, drawn over the stock when asked
  // The grid point gouged deepest (the report's), on the stock, with its
  // relief; none without a gouge.
  struct Spot {
    float x = 0, y = 0, z = 0, relief_z = 0;
  };
  std::optional<Spot> deepest_gouge;

  bool Valid() const {
    return nx >= 2 && ny >= 2 && cell_x > 0 && cell_y > 0 &&
           stock.size() == static_cast<std::size_t>(nx) * ny && relief.size() == stock.size() &&
           (kind.empty() || kind.size() == stock.size());
  }
};

}  // namespace tessary
