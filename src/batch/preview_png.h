#pragma once

#include <string>

namespace tessary {

struct WorkingState;
class MessageSink;

// The heightmap preview as a PNG of exactly (GridNX + 1) x (GridNY + 1)
// grey pixels, drawn by the preview rule. Written beside the target and
// renamed over it; false, after a message naming the path, on failure.
bool WritePreviewPng(const WorkingState& state, const std::string& path, MessageSink& messages);

}  // namespace tessary
