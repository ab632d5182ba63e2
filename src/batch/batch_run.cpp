#include "batch/batch_run.h"

#include <cstdio>
#include <string>

#include "batch/heights_csv.h"
#include "batch/preview_png.h"
#include "batch/terminal_progress.h"
#include "heightmap/build_heightmap.h"
#include "image/qt/image_surface.h"
#include "image/load_image.h"
#include "model/normalize.h"
#include "model/working_state.h"
#include "platform/messages.h"
#include "posting/post_out.h"

namespace tessary {
namespace {

// Message boxes become lines: "posting complete" on stdout, the load's
// success box nowhere, everything else on stderr, where it marks the job
// as failed.
class BatchMessages final : public MessageSink {
 public:
  BatchMessages(std::FILE* out, std::FILE* err) : out_(out), err_(err) {}
  void Show(const std::string& text) override {
    if (text == "Matrix Created Successfully") return;
    std::FILE* stream = text == "posting complete" ? out_ : err_;
    if (stream == err_) failed = true;
    std::fprintf(stream, "%s\n", text.c_str());
    std::fflush(stream);
  }
  bool failed = false;

 private:
  std::FILE* out_;
  std::FILE* err_;
};

}  // namespace

int RunBatchJob(BatchJob job, std::FILE* out, std::FILE* err, TextOutput& output) {
  BatchMessages messages(out, err);
  NoEvents events;
  WorkingState state;
  ImageSurface surface;
  FieldValues& fields = job.fields;

  LoadImage(state, fields, surface, messages, events);
  if (!state.ImageLoaded) return 1;
  for (char which : job.normalize) {
    if (which == 'h') NormalizeHeight(state, fields, messages);
    else NormalizeWidth(state, fields, messages);
    if (messages.failed) return 1;
  }
  TerminalProgress progress(err);
  if (BuildHeightmap(state, fields, messages, progress) != BuildResult::kBuilt) return 1;

  // Both are written from the grid so built, even when posting then refuses.
  if (!job.heights_path.empty()) WriteHeights(state, job.heights_path, messages, output);
  if (!job.preview_path.empty()) WritePreviewPng(state, job.preview_path, messages);
  if (!fields.OutFile().empty()) PostOut(state, fields, messages, output, progress);
  return messages.failed ? 1 : 0;
}

}  // namespace tessary
