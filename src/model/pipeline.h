#pragma once

namespace tessary {

struct WorkingState;
class MessageSink;

inline constexpr const char* kNoImageMessage = "You must load an image before any operations can be done!";

// The check both pipeline commands make first: false, after the message,
// when no picture is loaded.
bool RequireImage(const WorkingState& state, MessageSink& messages);

}  // namespace tessary
