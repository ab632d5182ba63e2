#pragma once

#include <vector>

namespace tessary {

struct WorkingState;
class JobFields;
class MessageSink;
class Progress;

enum class BuildResult {
  kBuilt,    // Vmap holds the heightmap; the command goes on
  kRefused,  // no picture, or GenerateVertices refused the job, after its message
  kStopped,  // progress asked to stop, after kStoppedMessage
};

// The heightmap every command starts from, built the one way all front ends
// share: the check that a picture is loaded, GenerateVertices (Vmap afresh
// from ColorMatrix and the fields), then ApplyFilters (the ticked filters,
// then compensation when "Use Cutter Comp." is ticked). The command ends
// unless the result is kBuilt. A cutter size or Z range that compensation
// cannot work with shows its message and skips compensation only: the
// result is still kBuilt and the heights are those the filters left. When
// progress asks to stop during compensation, kStoppedMessage is shown once
// and the heights are those the filters left.
// filtered, when given, receives the heights before compensation, as
// ApplyFilters gives them.
BuildResult BuildHeightmap(WorkingState& state, const JobFields& fields, MessageSink& messages,
                           Progress& progress, std::vector<float>* filtered = nullptr);

}  // namespace tessary
