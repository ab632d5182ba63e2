#pragma once

#include <cstdio>

#include "batch/batch_options.h"

namespace tessary {

class TextOutput;

// Runs one job as the desktop program would: load the picture, the
// Normalize presses, GenerateVertices, ApplyFilters, then the heights and
// preview files and PostOut. Messages go one per line by their severity:
// information to out, warnings and refusals to err. The heights and preview
// files are put in place only when PostOut succeeds (or there is no --out).
// Returns kExitDone, kExitWarned when the files were written after a
// warning, or kExitRefused when an operation refused or failed, or when a
// strict job warned (then before anything is written).
int RunBatchJob(BatchJob job, std::FILE* out, std::FILE* err, TextOutput& output);

// Ctrl-C, SIGTERM and SIGHUP remove the job's named temporaries, say so on
// standard error and exit with 128 plus the signal's number (130, 143, 129).
void EndBatchOnSignals();

}  // namespace tessary
