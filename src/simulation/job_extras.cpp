/*
 * Builds what zig-zag and roughing add to a job and leaves it in the caller's JobExtras. The two
 * builders work apart: one makes links over the relief heights, the other computes roughing
 * floors, then a plan for clearing down to them. Each fills the storage in JobExtras first and
 * sets the matching pointer in extras last, so on a fresh JobExtras a refused roughing leaves that
 * pointer unset.
 */
#include "simulation/job_extras.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "heightmap/cutter.h"
#include "heightmap/roughing_floors.h"
#include "model/field_table.h"
#include "model/job_settings.h"
#include "model/working_state.h"
#include "platform/job_fields.h"
#include "platform/messages.h"
#include "posting/rough_planner.h"

namespace tessary {
namespace {

Cutter FinishingCutter(const ToolSetting& tool, const JobFields& fields) {
  return CutterForTool(tool, static_cast<float>(ReadField(fields, kCutterDia)));
}

}  // namespace

ToolSetting RoughingTool(const RoughingJob& roughing, const ToolSetting& tool, const JobFields& fields) {
  if (roughing.tool) return *roughing.tool;
  ToolSetting flat;
  flat.shape = ToolSetting::Shape::kFlat;
  // Reach is a radius, so it is doubled: a reach of 0.125 gives a flat of diameter 0.25.
  flat.diameter = 2 * static_cast<double>(FinishingCutter(tool, fields).Reach());
  return flat;
}

void MakeZigzag(const WorkingState& state, const std::vector<float>& relief, const JobFields& fields,
                const ToolSetting& tool, JobExtras& out) {
  // The copy supplies X and Y; the heights are replaced before the links are built from them.
  // Should relief be shorter than the grid, the remaining points keep Vmap's heights.
  out.relief = state.Vmap;
  for (std::size_t k = 0; k < relief.size() && k < out.relief.Size(); ++k) out.relief.Data()[k].z = relief[k];
  const float top = static_cast<float>(ReadField(fields, kZStockTop));
  const float bottom = static_cast<float>(ReadField(fields, kZBottom));
  out.links.emplace(out.relief, FinishingCutter(tool, fields), top - bottom, bottom);
  out.extras.zigzag = &*out.links;
}

bool MakeRoughing(const WorkingState& state, const std::vector<float>& relief, const JobFields& fields,
                  const ToolSetting& finishing, const RoughingJob& job, Units units, MessageSink& messages,
                  Progress& progress, JobExtras& out) {
  RoughingOutput& roughing = out.roughing;
  const float top = static_cast<float>(ReadField(fields, kZStockTop));
  const float bottom = static_cast<float>(ReadField(fields, kZBottom));
  const ToolSetting tool = RoughingTool(job, finishing, fields);
  const Cutter cutter = CutterForTool(tool, static_cast<float>(tool.diameter / 2));
  // Written as a negation so that NaN is refused along with zero and negative reaches.
  if (!(cutter.Reach() > 0) || !std::isfinite(cutter.Reach())) {
    messages.Show(Message{Severity::kRefusal,
                          "Roughing needs a cutter: \"Cutter Dia.:\" must be a number above 0, "
                          "or --rough-tool must give one."});
    return false;
  }
  // Millimetres per job unit: the default allowance is 0.254 in mm and 0.254 / 25.4 = 0.01 in
  // inches.
  const double mm = units == Units::kMm ? 1.0 : 25.4;
  const float allowance = static_cast<float>(job.allowance ? *job.allowance : 0.254 / mm);
  if (!RoughingFloors(state, relief, cutter, top - bottom, bottom, allowance, messages, progress,
                      roughing.floors))
    return false;
  roughing.tool = tool;
  roughing.allowance = allowance;
  RoughingPlan& plan = roughing.plan;
  plan.clearance = static_cast<float>(ReadField(fields, kZClearance));
  plan.top = top;
  plan.step_down = static_cast<float>(job.step_down ? *job.step_down : tool.diameter / 2);
  // Along X, unless the finishing cuts run along Y only.
  plan.along_y = (fields.DirChecked(kCutUp) || fields.DirChecked(kCutDown)) && !fields.DirChecked(kCutLeft) &&
                 !fields.DirChecked(kCutRight);
  const double spacing = job.stepover * tool.diameter;
  const double step = plan.along_y ? state.StepX : state.StepY;
  // Whole grid lines between cuts, rounded down so the stepover is not exceeded, but at least one:
  // a spacing of 0.1 on a grid step of 0.03 gives 3.
  plan.line_step = step > 0 ? std::max(1, static_cast<int>(std::floor(spacing / step))) : 1;
  // Starting from top keeps lowest at or below the stock top, even with no floors.
  float lowest = top;
  for (std::size_t k = 0; k < roughing.floors.Size(); ++k)
    lowest = std::min(lowest, roughing.floors.Data()[k].z);
  // The layer count depends on the deepest floor, so this can only be checked once the floors are
  // computed.
  if (RoughingLayers(top, lowest, plan.step_down) > kMostRoughingLayers) {
    messages.Show(Message{Severity::kRefusal, "The step-down is too small: roughing would need more than " +
                                                  std::to_string(kMostRoughingLayers) + " layers."});
    return false;
  }
  out.extras.roughing = &roughing;
  return true;
}

}  // namespace tessary
