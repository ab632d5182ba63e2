#pragma once

namespace tessary {

struct WorkingState;
class JobFields;
class MessageSink;
class Progress;

// Reshapes the heights of Vmap in place: the ticked filters in the order of
// their boxes, each box read when its filter comes up; then, when "Use
// Cutter Comp." is ticked, ball cutter compensation with the radius of
// "Cutter Dia.:". A radius, Z range or height that cannot be worked with
// shows its warning and skips compensation only: the heights stay as the
// filters left them. Compensation reports its progress through `progress`
// (vertices begun of all), on the calling thread.
void ApplyFilters(WorkingState& state, const JobFields& fields, MessageSink& messages, Progress& progress);

}  // namespace tessary
