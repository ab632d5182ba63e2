#include "batch/heights_csv.h"

#include <cstdio>
#include <memory>

#include "model/working_state.h"
#include "platform/messages.h"
#include "platform/text_output.h"

namespace tessary {

bool WriteHeights(const WorkingState& state, const std::string& path, MessageSink& messages, TextOutput& output) {
  std::string temp, reason;
  std::unique_ptr<TextSink> sink = output.CreateBeside(path, temp, reason);
  auto fail = [&](const std::string& why) {
    if (!temp.empty()) output.Remove(temp);
    messages.Show("Could not write \"" + path + "\": " + why);
    return false;
  };
  if (!sink) return fail(reason);

  constexpr size_t kChunk = 1 << 20;
  std::string buffer = "i,j,x,y,z\r\n";
  buffer.reserve(kChunk + 256);
  char line[160];
  for (int i = 0; i <= state.GridNX; ++i) {
    for (int j = 0; j <= state.GridNY; ++j) {
      const Vertex& v = state.Vmap(i, j);
      int n = std::snprintf(line, sizeof line, "%d,%d,%.9g,%.9g,%.9g\r\n", i, j, v.x, v.y, v.z);
      buffer.append(line, static_cast<size_t>(n));
      if (buffer.size() >= kChunk) {
        if (!sink->Write(buffer)) return fail(sink->Reason());
        buffer.clear();
      }
    }
  }
  if (!sink->Write(buffer) || !sink->Finish()) return fail(sink->Reason());
  if (!output.Replace(temp, path, reason)) return fail(reason);
  return true;
}

}  // namespace tessary
