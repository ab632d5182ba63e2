/*
 * Writes the vertex grid row by row into a pending file; any failure discards that file and then
 * shows one message with its reason.
 */
#include "batch/heights_csv.h"

#include <cstdio>

#include "model/message_catalogue.h"
#include "model/working_state.h"
#include "platform/messages.h"
#include "platform/text_output.h"
#include "posting/pending_file.h"

namespace tessary {

bool WriteHeights(const WorkingState& state, PendingFile& file, MessageSink& messages, TextOutput& output) {
  auto fail = [&] {
    file.Discard(output);
    messages.Show(WriteFailure(file.Target(), file.Reason()));
    return false;
  };
  if (!file.Create(output)) return fail();

  char* p = file.Line();
  p += std::snprintf(p, PendingFile::kLineRoom, "i,j,x,y,z\r\n");
  file.Done(p);
  // Both bounds are inclusive, so GridNX = 2 and GridNY = 1 give 3 x 2 = 6 rows.
  for (int i = 0; i <= state.GridNX && !file.Failed(); ++i) {
    for (int j = 0; j <= state.GridNY; ++j) {
      const Vertex& v = state.Vmap(i, j);
      p = file.Line();
      // Nine significant digits are enough to read the same float back.
      p += std::snprintf(p, PendingFile::kLineRoom, "%d,%d,%.9g,%.9g,%.9g\r\n", i, j, v.x, v.y, v.z);
      file.Done(p);
    }
  }
  if (!file.Finish()) return fail();
  return true;
}

}  // namespace tessary
