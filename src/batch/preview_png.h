#pragma once

namespace tessary {

struct WorkingState;
class MessageSink;
class PendingFile;
class TextOutput;

// The heightmap preview as a PNG of exactly (GridNX + 1) x (GridNY + 1)
// grey pixels, drawn by the preview rule. Encoded in memory, then written
// and finished in a new temporary beside the file's target, which the
// caller puts in place or discards; false, after a message naming the path,
// on failure (the temporary is then gone).
bool WritePreviewPng(const WorkingState& state, PendingFile& file, MessageSink& messages, TextOutput& output);

}  // namespace tessary
