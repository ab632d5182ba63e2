/*
 * Fills in one side of the part's size from the other so that the two keep the picture's
 * proportions; both public functions hand one shared helper the field to read, the field to write
 * and the ratio's two halves.
 */
#include "model/normalize.h"

#include <optional>
#include <string>

#include "model/job_settings.h"
#include "model/message_catalogue.h"
#include "model/working_state.h"
#include "platform/job_fields.h"
#include "platform/messages.h"
#include "format/format_coord.h"

namespace tessary {
namespace {

// Reads the field `from`, scales it by numerator / denominator of the
// picture size and writes the coordinate text into the field `to`.
void Normalize(const WorkingState& state, JobFields& fields, MessageSink& messages, int from, int to,
               double numerator, double denominator) {
  // Either size may be the denominator, so both are tested before the division.
  if (state.ImageWidth == 0 || state.ImageHeight == 0) {
    messages.Show(kNoImageMessage);
    return;
  }
  const float given = static_cast<float>(ReadField(fields, from));
  if (!RequireFinite(given, from, messages)) return;
  // The sizes arrive as doubles, so the ratio keeps its fraction: a picture 800 wide and 600 high
  // with Width 4 gives 0.75 x 4 = 3.
  const float result = static_cast<float>((numerator / denominator) * given);
  const std::optional<std::string> text = FormatCoord(result);
  if (!text) {
    messages.Show(NormalizedOutsideMessage(FieldCaption(to)));
    return;
  }
  fields.SetBoundText(to, *text);
}

}  // namespace

void NormalizeHeight(const WorkingState& state, JobFields& fields, MessageSink& messages) {
  Normalize(state, fields, messages, kPartWidth, kPartHeight, state.ImageHeight, state.ImageWidth);
}

void NormalizeWidth(const WorkingState& state, JobFields& fields, MessageSink& messages) {
  Normalize(state, fields, messages, kPartHeight, kPartWidth, state.ImageWidth, state.ImageHeight);
}

}  // namespace tessary
