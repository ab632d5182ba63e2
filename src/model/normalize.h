#pragma once

namespace tessary {

struct WorkingState;
class JobFields;
class MessageSink;

// "Normalize Height": Height = ImageHeight / ImageWidth x Width, written as
// coordinate text. "Normalize Width" is the mirror image.
void NormalizeHeight(const WorkingState& state, JobFields& fields, MessageSink& messages);
void NormalizeWidth(const WorkingState& state, JobFields& fields, MessageSink& messages);

}  // namespace tessary
