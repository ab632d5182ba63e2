#include "heightmap/apply_filters.h"

#include <cmath>
#include <new>
#include <optional>
#include <vector>

#include "heightmap/compensation.h"
#include "heightmap/cutter.h"
#include "heightmap/height_filters.h"
#include "model/job_settings.h"
#include "model/message_catalogue.h"
#include "model/working_state.h"
#include "platform/job_fields.h"
#include "platform/messages.h"

namespace tessary {
namespace {

bool CompensationStage(WorkingState& state, const JobFields& fields, MessageSink& messages,
                       Progress& progress) {
  if (!fields.CutterCompChecked()) return true;
  // "Cutter Dia." is read only for the ball that takes its radius from it.
  const bool field_ball = TakesCutterDia(state.Tool);
  const float r = field_ball ? static_cast<float>(ReadField(fields, kCutterDia)) : 0;
  if (field_ball) {
    if (!(r > 0)) {
      messages.Show(kRadiusMessage);
      return true;
    }
    if (!RequireFinite(r, kCutterDia, messages, Severity::kWarning)) return true;
  }

  // The Z range is read once: the same value takes the heights out into
  // length units and brings them back.
  const double top = ReadField(fields, kZStockTop);
  const double bottom = ReadField(fields, kZBottom);
  if (!RequireFinite(top, kZStockTop, messages, Severity::kWarning) ||
      !RequireFinite(bottom, kZBottom, messages, Severity::kWarning))
    return true;
  return CompensateHeights(state, CutterForTool(state.Tool, r), top - bottom, messages, progress);
}

}  // namespace

bool CompensateHeights(WorkingState& state, const Cutter& cutter, double z_range, MessageSink& messages,
                       Progress& progress) {
  if (!std::isfinite(z_range) || !HeightsFitZRange(state.Vmap, z_range)) {
    messages.Show(kZRangeTooLargeMessage);
    return true;
  }
  if (!std::isfinite(1 / z_range)) {  // zero, or too small to divide by
    messages.Show(kZRangeTooSmallMessage);
    return true;
  }
  if (state.Vmap.Empty()) return true;

  // The heights as they came, for a stopped pass to put back: the way into
  // length units and out again may move them by a unit in the last place.
  Vertex* vmap = state.Vmap.Data();
  std::optional<CompensationPass> pass;
  std::vector<float> heights;
  try {
    pass.emplace(state, cutter);
    heights.resize(state.Vmap.Size());
    for (std::size_t k = 0; k < heights.size(); ++k) heights[k] = vmap[k].z;
    VmapToNorm(state, z_range);
  } catch (const std::bad_alloc&) {
    messages.Show(kCompensationMemoryMessage);
    return true;
  }
  auto put_back = [&] {
    for (std::size_t k = 0; k < heights.size(); ++k) vmap[k].z = heights[k];
    state.VmapNorm = Grid<Vertex>();
  };
  bool done;
  try {
    done = pass->Run(state, progress);
  } catch (...) {  // from the progress
    put_back();
    throw;
  }
  if (!done) {
    put_back();
    return false;
  }
  VmapToRatio(state, z_range);
  return true;
}

bool ApplyFilters(WorkingState& state, const JobFields& fields, MessageSink& messages, Progress& progress,
                  std::vector<float>* filtered) {
  for (int filter = 0; filter < kFilterBoxCount; ++filter)
    if (fields.FilterChecked(filter)) ApplyHeightFilter(state.Vmap, filter);
  if (filtered != nullptr) {
    filtered->resize(state.Vmap.Size());
    const Vertex* v = state.Vmap.Data();
    for (std::size_t k = 0; k < filtered->size(); ++k) (*filtered)[k] = v[k].z;
  }
  return CompensationStage(state, fields, messages, progress);
}

}  // namespace tessary
