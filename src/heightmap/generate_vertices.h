#pragma once

#include "model/grid.h"

namespace tessary {

struct WorkingState;
class JobFields;
class MessageSink;

// Builds Vmap afresh from ColorMatrix and the job fields. Returns false,
// after showing its message, when it refuses the job; the earlier grid is
// then left as it was.
bool GenerateVertices(WorkingState& state, const JobFields& fields, MessageSink& messages);

// The height ratio of one pixel by the colour flags of the working state.
float ColorToHeight(const WorkingState& state, PixelRGB pixel);

}  // namespace tessary
