#pragma once

#include "model/grid.h"

namespace tessary {

struct WorkingState;
class JobFields;
class MessageSink;

// The most grid points (GridNX + 1) x (GridNY + 1) a job may have: 8192 x 8192.
inline constexpr long long kMaxGridPoints = 1LL << 26;

// Builds Vmap afresh from ColorMatrix and the job fields. Returns false,
// after showing its message, when it refuses the job; the earlier grid is
// then left as it was.
bool GenerateVertices(WorkingState& state, const JobFields& fields, MessageSink& messages);

// The height ratio of one pixel by the colour flags of the working state.
float ColorToHeight(const WorkingState& state, PixelRGB pixel);

}  // namespace tessary
