#include "heightmap/build_heightmap.h"

#include "heightmap/apply_filters.h"
#include "heightmap/generate_vertices.h"
#include "model/pipeline.h"

namespace tessary {

bool BuildHeightmap(WorkingState& state, const JobFields& fields, MessageSink& messages, Progress& progress) {
  if (!RequireImage(state, messages) || !GenerateVertices(state, fields, messages)) return false;
  ApplyFilters(state, fields, messages, progress);
  return true;
}

}  // namespace tessary
