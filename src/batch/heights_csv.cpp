#include "batch/heights_csv.h"

#include <cstdio>

#include "model/working_state.h"
#include "platform/messages.h"
#include "platform/text_output.h"
#include "posting/pending_file.h"

namespace tessary {

bool WriteHeights(const WorkingState& state, const std::string& path, MessageSink& messages, TextOutput& output) {
  PendingFile file(path);
  auto fail = [&](const std::string& reason) {
    file.Discard(output);
    messages.Show(WriteFailure(path, reason));
    return false;
  };
  if (!file.Create(output)) return fail(file.Reason());

  char* p = file.Line();
  p += std::snprintf(p, PendingFile::kLineRoom, "i,j,x,y,z\r\n");
  file.Done(p);
  for (int i = 0; i <= state.GridNX && !file.Failed(); ++i) {
    for (int j = 0; j <= state.GridNY; ++j) {
      const Vertex& v = state.Vmap(i, j);
      p = file.Line();
      p += std::snprintf(p, PendingFile::kLineRoom, "%d,%d,%.9g,%.9g,%.9g\r\n", i, j, v.x, v.y, v.z);
      file.Done(p);
    }
  }
  if (!file.Finish()) return fail(file.Reason());
  std::string reason;
  if (!output.Replace(file.Temp(), path, reason)) return fail(reason);
  file.Placed();
  return true;
}

}  // namespace tessary
