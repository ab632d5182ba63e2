#pragma once

#include <optional>
#include <string>

#include "model/output_settings.h"
#include "posting/pass_text.h"

namespace tessary {

struct WorkingState;
class JobFields;
class MessageSink;
class Progress;
class TextOutput;

// Writes the toolpath file (lbl_outfile) and its line file (the same path
// with ".cdl" appended) from Vmap, in the dialect and with the
// simplification that settings ask for (the default: plain, every point). Returns true after "posting complete";
// false after a refusal, a write failure or a stop asked for through
// progress, with existing files untouched. workers says how the text is
// made; the bytes are the same whatever it says. line_file, when given,
// names the line file instead, an empty one leaving it out.
bool PostOut(const WorkingState& state, const JobFields& fields, MessageSink& messages, TextOutput& output,
             const Progress& progress, TextWorkers workers = {},
             const std::optional<std::string>& line_file = std::nullopt, const OutputSettings& settings = {});

}  // namespace tessary
