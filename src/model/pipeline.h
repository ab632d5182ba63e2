#pragma once

namespace tessary {

struct WorkingState;
class MessageSink;

// The check both pipeline commands make first: false, after the message,
// when no picture is loaded.
bool RequireImage(const WorkingState& state, MessageSink& messages);

}  // namespace tessary
