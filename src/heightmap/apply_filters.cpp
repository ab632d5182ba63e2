#include "heightmap/apply_filters.h"

#include <cmath>
#include <new>
#include <optional>

#include "heightmap/compensation.h"
#include "heightmap/height_filters.h"
#include "model/job_settings.h"
#include "model/message_catalogue.h"
#include "model/working_state.h"
#include "platform/job_fields.h"
#include "platform/messages.h"

namespace tessary {
namespace {

void CompensationStage(WorkingState& state, const JobFields& fields, MessageSink& messages,
                       Progress& progress) {
  if (!fields.CutterCompChecked()) return;
  const float r = static_cast<float>(ReadField(fields, kCutterDia));
  if (!(r > 0)) {
    messages.Show(kRadiusMessage);
    return;
  }
  if (!RequireFinite(r, kCutterDia, messages, Severity::kWarning)) return;

  // The Z range is read once: the same value takes the heights out into
  // length units and brings them back.
  const double top = ReadField(fields, kZStockTop);
  const double bottom = ReadField(fields, kZBottom);
  if (!RequireFinite(top, kZStockTop, messages, Severity::kWarning) ||
      !RequireFinite(bottom, kZBottom, messages, Severity::kWarning))
    return;
  const double z_range = top - bottom;
  if (!std::isfinite(z_range) || !HeightsFitZRange(state.Vmap, z_range)) {
    messages.Show(kZRangeTooLargeMessage);
    return;
  }
  if (!std::isfinite(1 / z_range)) {  // zero, or too small to divide by
    messages.Show(kZRangeTooSmallMessage);
    return;
  }
  if (state.Vmap.Empty()) return;

  std::optional<CompensationPass> pass;
  try {
    pass.emplace(state, r);
    VmapToNorm(state, z_range);
  } catch (const std::bad_alloc&) {
    messages.Show(kCompensationMemoryMessage);
    return;
  }
  pass->Run(state, progress);
  VmapToRatio(state, z_range);
}

}  // namespace

void ApplyFilters(WorkingState& state, const JobFields& fields, MessageSink& messages, Progress& progress) {
  for (int filter = 0; filter < kFilterBoxCount; ++filter)
    if (fields.FilterChecked(filter)) ApplyHeightFilter(state.Vmap, filter);
  CompensationStage(state, fields, messages, progress);
}

}  // namespace tessary
