#pragma once

#include <optional>
#include <string>

#include "model/grid.h"
#include "model/link_clearance.h"
#include "model/output_settings.h"
#include "model/tool_setting.h"
#include "posting/pass_planner.h"
#include "posting/pass_text.h"
#include "posting/rough_planner.h"

namespace tessary {

struct WorkingState;
class JobFields;
class MessageSink;
class Progress;
class TextOutput;

// The Z fields as the posting reads them, unchecked.
ZSettings ReadZSettings(const JobFields& fields);
// The checks of PostOut that need no heights, in its order: a direction
// ticked, a file chosen (unless need_file is false: a simulation writes
// nothing), the Z fields, Max Dip and Max Rise. Shows the first refusal and
// returns nothing; else the Z settings the posting uses.
std::optional<ZSettings> ReadPostFields(const JobFields& fields, MessageSink& messages, bool need_file = true);
// The same, then the output settings' own check (a feed where the dialect
// needs one). A front end runs it before the long work so that these
// refusals come at once.
bool CheckPostFields(const JobFields& fields, MessageSink& messages, const OutputSettings& settings = {});

// A roughing toolpath to write beside the finishing one.
struct RoughingOutput {
  Grid<Vertex> floors;  // the lowest height of the roughing tool's tip at each grid point, length units
  RoughingPlan plan;
  ToolSetting tool;  // the roughing tool, with its own diameter
  float allowance = 0;  // what it leaves above the relief, length units
};

// What a post writes beyond the plain finishing toolpath; nothing by
// default.
struct PostExtras {
  // Zig-zag finishing, its links kept clear of the relief by these.
  const LinkClearance* zigzag = nullptr;
  // A roughing toolpath, written to RoughPathFor(the toolpath) with its
  // line file (the same path with ".cdl" appended, or none when the
  // finishing line file is left out). All four files are put in place
  // together or none is.
  const RoughingOutput* roughing = nullptr;
};

// NAME-rough.nc for NAME.nc, NAME-rough.ngc for NAME.ngc (any extension
// kept); PATH-rough for a file name with no extension.
std::string RoughPathFor(const std::string& path);

// Writes the toolpath file (lbl_outfile) and its line file (the same path
// with ".cdl" appended) from Vmap, in the dialect and with the
// simplification that settings ask for (the default: plain, every point). Returns true after "posting complete";
// false after a refusal, a write failure or a stop asked for through
// progress, with existing files untouched. workers says how the text is
// made; the bytes are the same whatever it says. line_file, when given,
// names the line file instead, an empty one leaving it out.
bool PostOut(const WorkingState& state, const JobFields& fields, MessageSink& messages, TextOutput& output,
             const Progress& progress, TextWorkers workers = {},
             const std::optional<std::string>& line_file = std::nullopt, const OutputSettings& settings = {},
             const PostExtras& extras = {});

}  // namespace tessary
