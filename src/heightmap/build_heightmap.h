#pragma once

namespace tessary {

struct WorkingState;
class JobFields;
class MessageSink;
class Progress;

// The heightmap every command starts from, built the one way all front ends
// share: the check that a picture is loaded, GenerateVertices (Vmap afresh
// from ColorMatrix and the fields), then ApplyFilters (the ticked filters,
// then compensation when "Use Cutter Comp." is ticked). Returns false, after
// the refusal's message, when there is no picture or GenerateVertices
// refuses the job; the command ends there. A cutter size or Z range that
// compensation cannot work with shows its message and skips compensation
// only: the result is still true and the heights are those the filters
// left.
bool BuildHeightmap(WorkingState& state, const JobFields& fields, MessageSink& messages, Progress& progress);

}  // namespace tessary
