#pragma once

#include <cstddef>

#include "model/grid.h"
#include "posting/toolpath_sink.h"

namespace tessary {

// How a roughing toolpath clears the stock.
struct RoughingPlan {
  float clearance = 0;   // Z Clearance: every retract goes up to it
  float top = 0;         // Z Stock Top: the stock before the first layer
  float step_down = 0;   // the deepest a layer cuts below the one before
  int line_step = 1;     // grid rows (or columns) from one raster line to the next
  bool along_y = false;  // lines along Y (columns) instead of along X (rows)
};

// Most layers a roughing toolpath may have; a step-down that would need
// more is refused.
inline constexpr long long kMostRoughingLayers = 100000;

// The layers' count for the lowest floor: each layer step_down below the
// one before, the last on the lowest floor. 0 when the floor is not below
// the top.
long long RoughingLayers(float top, float lowest_floor, float step_down);

// Plans the roughing moves into sink. floors holds, at every grid point,
// the lowest height the roughing tool's tip may reach there (the relief
// compensated for that tool, plus the stock allowance), in length units.
//
// Layer by layer from the top: each layer's height is step_down below the
// one before (the first below the top), never below the lowest floor. The
// raster lines are every line_step-th grid row (or column), the last row
// always among them; a layer runs them first to last, the next last to
// first, each line the other way from the one before, so that each line
// and each layer starts where the one before ended. Along a line the tool
// cuts at each point at the layer's height or the floor, whichever is
// higher, and only over the points whose floor lies below the layer before
// (elsewhere the earlier layers left nothing more to take). Each such
// stretch is a run. A run that starts where the one before ended (the next
// line at the same column, or the same point a layer down) follows on with
// a feed at the height that clears the floors between them; any other run
// begins with a rapid up to the clearance and over, then feeds down. Moves
// as in PassPlanner: rapids name what they change, each feed names its
// axis and Z when Z changes.
void PlanRoughing(const Grid<Vertex>& floors, const RoughingPlan& plan, ToolpathSink& sink);

}  // namespace tessary
