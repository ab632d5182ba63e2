#pragma once

#include <vector>

#include "heightmap/cutter.h"
#include "model/grid.h"

namespace tessary {

struct WorkingState;
class MessageSink;
class Progress;

// The floors of a roughing toolpath: at every grid point the lowest height
// of the roughing cutter's tip at which it touches no point of the relief
// within its reach, and no lower than the straight moves from it to its
// four neighbours need to stay clear of the relief, plus the stock
// allowance, in length units (depth *
// ratio + bottom, as the post turns ratios into heights). relief holds the
// heights as the filters left them (before any compensation for the
// finishing cutter), laid out as state's Vmap. False, after the message,
// when the heights cannot be compensated (a Z range compensation cannot
// work with, too little memory) or progress asked to stop.
bool RoughingFloors(const WorkingState& state, const std::vector<float>& relief, const Cutter& cutter,
                    float depth, float bottom, float allowance, MessageSink& messages, Progress& progress,
                    Grid<Vertex>& floors);

}  // namespace tessary
