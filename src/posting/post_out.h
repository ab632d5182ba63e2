#pragma once

#include "posting/pass_text.h"

namespace tessary {

struct WorkingState;
class JobFields;
class MessageSink;
class Progress;
class TextOutput;

// Writes the toolpath file (lbl_outfile) and its line file (the same path
// with ".cdl" appended) from Vmap. Returns true after "posting complete";
// false after a refusal, a write failure or a stop asked for through
// progress, with existing files untouched. workers says how the text is
// made; the bytes are the same whatever it says.
bool PostOut(const WorkingState& state, const JobFields& fields, MessageSink& messages, TextOutput& output,
             const Progress& progress, TextWorkers workers = {});

}  // namespace tessary
