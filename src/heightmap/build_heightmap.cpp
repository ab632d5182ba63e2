/*
 * Runs the heightmap steps in order and leaves at the first that fails: the filters work on the
 * Vmap that GenerateVertices has just filled, and || keeps GenerateVertices from running once
 * RequireImage refuses.
 */
#include "heightmap/build_heightmap.h"

#include "heightmap/apply_filters.h"
#include "heightmap/generate_vertices.h"
#include "model/message_catalogue.h"
#include "model/pipeline.h"
#include "platform/messages.h"

namespace tessary {

BuildResult BuildHeightmap(WorkingState& state, const JobFields& fields, MessageSink& messages,
                           Progress& progress, std::vector<float>* filtered) {
  if (!RequireImage(state, messages) || !GenerateVertices(state, fields, messages)) return BuildResult::kRefused;
  if (!ApplyFilters(state, fields, messages, progress, filtered)) {
    messages.Show(kStoppedMessage);
    return BuildResult::kStopped;
  }
  return BuildResult::kBuilt;
}

}  // namespace tessary
