#pragma once

// A stock view filled from a synthetic field, for the 3D view's tests, its
// benchmark and the screenshots: the relief a dome with ripples over a
// part of nx x ny cells; the stock follows it within the tolerance, except
// a round gouge left of the middle and a band of material left along the
// right edge.

#include <cmath>

#include "preview/stock_view.h"

namespace tessary::testing {

struct SyntheticStockPlaces {
  // The gouge's centre cell and radius in cells; the material left covers
  // the columns from left_from on.
  int gouge_i, gouge_j, gouge_radius, left_from;
  float gouge_depth = 0.05f, left_height = 0.03f;
};

inline SyntheticStockPlaces PlacesOf(int nx, int ny) {
  return {nx * 3 / 10, ny / 2, std::max(1, std::min(nx, ny) / 12), nx - std::max(2, nx / 10)};
}

// Heights in inches over cells cell x cell_y inches (cell_y 0: square), the
// relief between -0.25 and 0.
inline StockView SyntheticStock(int nx, int ny, float cell = 0.01f, float tolerance = 0.002f,
                                float cell_y = 0) {
  StockView view;
  view.nx = nx;
  view.ny = ny;
  view.cell_x = cell;
  view.cell_y = cell_y > 0 ? cell_y : cell;
  view.tolerance = tolerance;
  view.stock.resize(static_cast<std::size_t>(nx) * ny);
  view.relief.resize(view.stock.size());
  const SyntheticStockPlaces places = PlacesOf(nx, ny);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const float u = (i - nx / 2.0f) / (nx / 2.0f), v = (j - ny / 2.0f) / (ny / 2.0f);
      const float dome = std::max(0.0f, 1.0f - (u * u + v * v));
      const float ripple = 0.1f * std::sin(12.0f * u) * std::cos(9.0f * v);
      const float relief = -0.25f + 0.22f * dome + 0.02f * ripple;
      float stock = relief + 0.4f * tolerance * std::sin(i * 0.7f + j * 1.3f);  // within the tolerance
      const float di = static_cast<float>(i - places.gouge_i), dj = static_cast<float>(j - places.gouge_j);
      if (di * di + dj * dj <= static_cast<float>(places.gouge_radius * places.gouge_radius))
        stock = relief - places.gouge_depth;
      if (i >= places.left_from) stock = relief + places.left_height;
      const std::size_t at = static_cast<std::size_t>(j) * nx + i;
      view.relief[at] = relief;
      view.stock[at] = stock;
    }
  view.report = {"Deepest gouge: 0.0500 at X 0.3 Y 0.5", "Material left: 0.0300 most", "Time: 12 min"};
  return view;
}

}  // namespace tessary::testing
