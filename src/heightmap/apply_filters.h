#pragma once

#include <vector>

namespace tessary {

struct WorkingState;
struct Cutter;
class JobFields;
class MessageSink;
class Progress;

// Reshapes the heights of Vmap in place: the ticked filters in the order of
// their boxes, each box read when its filter comes up; then, when "Use
// Cutter Comp." is ticked, CompensateHeights for the cutter of state.Tool
// (by default a ball with the radius of "Cutter Dia.:") and the Z range of "Z Stock Top:" minus "Z Bottom:". A
// radius or Z range that cannot be worked with shows its warning and skips
// compensation only: the heights stay as the filters left them.
// Compensation reports its progress through `progress` (vertices begun of
// all), on the calling thread. Returns false when progress asked to stop
// during compensation; the heights are then those the filters left, too.
// filtered, when given, receives the heights the filters left (before
// compensation), in the order of Vmap's elements.
bool ApplyFilters(WorkingState& state, const JobFields& fields, MessageSink& messages, Progress& progress,
                  std::vector<float>* filtered = nullptr);

// Compensation of Vmap's heights (ratios) for the cutter: into length units
// with z_range, one CompensationPass into VmapNorm, and back into ratios
// with the same z_range. A Z range or a height that cannot be worked with,
// or a grid too large for the memory, shows its warning and leaves the
// heights as they were. Returns false when progress asked to stop: Vmap's
// heights are then as they were, bit for bit, and VmapNorm is empty; the
// same holds when progress throws, and the exception goes on.
bool CompensateHeights(WorkingState& state, const Cutter& cutter, double z_range, MessageSink& messages,
                       Progress& progress);

}  // namespace tessary
