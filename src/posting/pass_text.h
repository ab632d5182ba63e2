#pragma once

#include "posting/gcode_dialect.h"
#include "posting/pass_planner.h"
#include "posting/pending_file.h"

namespace tessary {

class Progress;

// How the passes are turned into text: blocks of passes formatted by worker
// threads, each into a buffer of its own, and written in order. Negative or
// zero values are chosen from the job and the machine; threads == 0 asks
// for no workers (the calling thread formats every block).
struct TextWorkers {
  int threads = -1;
  int passes_per_block = 0;
};

// How the moves look: the dialect (none: plain) and the simplification's
// tolerance (0: every point).
struct PassStyle {
  const GcodeDialect* dialect = nullptr;
  double tolerance = 0;
};

enum class PassTextResult { kWritten, kFailed, kStopped };

// Writes every pass of planner into both files in style, the same bytes
// whatever the threads and blocks. At most a few blocks per worker are held at once.
// Stops early when either file fails or, between blocks, when progress
// asks for it.
PassTextResult WritePassText(const PassPlanner& planner, PendingFile& toolpath, PendingFile& lines,
                             const Progress& progress, TextWorkers workers = {}, const PassStyle& style = {});

}  // namespace tessary
