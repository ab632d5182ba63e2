#pragma once

#include "model/grid.h"

namespace tessary {

// The new height of a stored height z under one filter (FilterBox order:
// "Height Squared", "Invert", "Top-Bottom Amp", "Height Rooted"), computed
// in double from z and stored single.
float FilterHeight(int filter, float z);

// Applies one filter to every vertex of the grid, the last column and row
// included.
void ApplyHeightFilter(Grid<Vertex>& vmap, int filter);

}  // namespace tessary
