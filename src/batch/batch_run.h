#pragma once

#include <cstdio>

#include "batch/batch_options.h"

namespace tessary {

class TextOutput;

// Runs one job as the desktop program would: load the picture, the
// Normalize presses, GenerateVertices, ApplyFilters, then the heights and
// preview files and PostOut. Messages go to err one per line, "posting
// complete" to out. Returns 0 on success, 1 when an operation refused or
// failed.
int RunBatchJob(BatchJob job, std::FILE* out, std::FILE* err, TextOutput& output);

}  // namespace tessary
