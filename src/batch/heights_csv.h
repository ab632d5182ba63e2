#pragma once

namespace tessary {

struct WorkingState;
class MessageSink;
class PendingFile;
class TextOutput;

// The final grid as CSV: header "i,j,x,y,z", one row per vertex, i outer and
// j inner, each number as %.9g of its single-precision value, CR LF.
// Written and finished in a new temporary beside the file's target, which
// the caller puts in place or discards; false, after a message naming the
// path and the reason, when that fails (the temporary is then gone).
bool WriteHeights(const WorkingState& state, PendingFile& file, MessageSink& messages, TextOutput& output);

}  // namespace tessary
