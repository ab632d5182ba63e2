#pragma once

#include "heightmap/cutter.h"
#include "model/grid.h"
#include "model/link_clearance.h"

namespace tessary {

// The safe height of a straight move over a grid of heights: for every
// grid point within the cutter's reach of the move, the point's height less
// the cutter's profile at its distance from the move; the highest of them.
// The heights are the grid's ratios as the post turns them into lengths,
// depth * z + bottom: the relief's own (before compensation) for the exact
// height; a compensated grid gives a height above it, safe too.
class ReliefLinks final : public LinkClearance {
 public:
  ReliefLinks(const Grid<Vertex>& grid, const Cutter& cutter, float depth, float bottom)
      : grid_(grid), cutter_(cutter), depth_(depth), bottom_(bottom) {}

  float SafeHeight(float ax, float ay, float bx, float by) const override;

 private:
  const Grid<Vertex>& grid_;
  Cutter cutter_;
  float depth_, bottom_;
};

}  // namespace tessary
