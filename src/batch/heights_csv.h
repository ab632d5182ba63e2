#pragma once

#include <string>

namespace tessary {

struct WorkingState;
class MessageSink;
class TextOutput;

// The final grid as CSV: header "i,j,x,y,z", one row per vertex, i outer and
// j inner, each number as %.9g of its single-precision value, CR LF. Written
// beside the target and renamed over it when complete; false, after a
// message naming the path and the reason, when that fails.
bool WriteHeights(const WorkingState& state, const std::string& path, MessageSink& messages, TextOutput& output);

}  // namespace tessary
