#pragma once

namespace tessary {

struct WorkingState;
class JobFields;
class MessageSink;
class TextOutput;

// Writes the toolpath file (lbl_outfile) and its line file (the same path
// with ".cdl" appended) from Vmap. Returns true after "posting complete";
// false after a refusal or a write failure, with existing files untouched.
bool PostOut(const WorkingState& state, const JobFields& fields, MessageSink& messages, TextOutput& output);

}  // namespace tessary
