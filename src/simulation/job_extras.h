#pragma once

#include <optional>
#include <vector>

#include "heightmap/relief_links.h"
#include "model/grid.h"
#include "model/output_settings.h"
#include "model/roughing_job.h"
#include "model/tool_setting.h"
#include "posting/post_out.h"

namespace tessary {

struct WorkingState;
class JobFields;
class MessageSink;
class Progress;

// The roughing tool: the one asked for, or a flat end mill of the
// finishing cutter's diameter.
ToolSetting RoughingTool(const RoughingJob& roughing, const ToolSetting& tool, const JobFields& fields);

// What a job's zig-zag and roughing settings add to its post and its
// simulation, built once the heightmap is: the links' clearance and the
// roughing toolpath. It holds what extras points to, so it stays where it
// is built.
struct JobExtras {
  JobExtras() = default;
  JobExtras(const JobExtras&) = delete;
  JobExtras& operator=(const JobExtras&) = delete;

  Grid<Vertex> relief;  // the grid with the relief's heights, for the links
  std::optional<ReliefLinks> links;
  RoughingOutput roughing;
  PostExtras extras;
};

// Zig-zag links kept clear of relief (the heights the filters left, before
// compensation), for the finishing cutter tool.
void MakeZigzag(const WorkingState& state, const std::vector<float>& relief, const JobFields& fields,
                const ToolSetting& tool, JobExtras& out);

// The roughing toolpath of the job, clearing down to relief plus the
// allowance (its default 0.01 inch, in units); false after a refusal
// shown through messages.
bool MakeRoughing(const WorkingState& state, const std::vector<float>& relief, const JobFields& fields,
                  const ToolSetting& tool, const RoughingJob& roughing, Units units, MessageSink& messages,
                  Progress& progress, JobExtras& out);

}  // namespace tessary
