#include "heightmap/build_heightmap.h"

#include "heightmap/apply_filters.h"
#include "heightmap/generate_vertices.h"
#include "model/pipeline.h"
#include "platform/messages.h"

namespace tessary {

BuildResult BuildHeightmap(WorkingState& state, const JobFields& fields, MessageSink& messages,
                           Progress& progress) {
  if (!RequireImage(state, messages) || !GenerateVertices(state, fields, messages)) return BuildResult::kRefused;
  if (!ApplyFilters(state, fields, messages, progress)) {
    messages.Show(kStoppedMessage);
    return BuildResult::kStopped;
  }
  return BuildResult::kBuilt;
}

}  // namespace tessary
