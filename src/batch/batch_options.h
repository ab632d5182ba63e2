#pragma once

#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "model/field_values.h"
#include "model/output_settings.h"
#include "model/roughing_job.h"
#include "model/tool_setting.h"
#include "simulation/job_simulation.h"

namespace tessary {

// One tessary-batch job: the window's fields as the options set them.
struct BatchJob {
  FieldValues fields;  // pic_name is --image, out_file is --out
  std::string heights_path;
  std::string preview_path;
  // --lines: none gives OUT.cdl (or no line file when out_file is "-", the
  // toolpath going to stdout); empty leaves the line file out.
  std::optional<std::string> line_path;
  std::vector<char> normalize;  // 'h' and 'w', in the order given
  bool strict = false;          // refuse, writing nothing, a job that shows a warning
  // The stock simulation: --simulate, --report, --render, --check and
  // their settings.
  SimulationJob simulation;
  // --dialect, --units, --plunge-feed, --spindle, --dwell, --tolerance.
  OutputSettings output;

  // The cutter and the heights: --tool, --precise-heights, --area-sampling,
  // --transparent.
  ToolSetting tool;  // the default: the ball whose radius is --cutter-dia
  bool precise_heights = false;
  bool area_sampling = false;
  Transparency transparent = Transparency::kStored;

  // --zigzag, --rough, --rough-tool, --step-down, --stepover,
  // --stock-allowance.
  RoughingJob roughing;
  // --check names the job's own roughing toolpath, which is then checked
  // with the roughing tool.
  bool checks_roughing = false;
  // Notes for stderr before the job runs: the job file's picture or
  // toolpath taken from beside it.
  std::vector<std::string> notes;
};

// tessary-batch's exit codes.
enum BatchExit : int {
  kExitDone = 0,     // the job ran and wrote its files with no warning
  kExitRefused = 1,  // refused, failed or warned under --strict: nothing written, every file as it was
  kExitUsage = 2,    // a usage error
  kExitWarned = 3,   // the files were written, but a warning was shown
};

struct BatchOptions {
  enum Outcome { kRun, kExit } outcome = kRun;
  int exit_code = 0;
  std::string out_text;  // for stdout (--help, --version)
  std::string err_text;  // for stderr (a usage error)
  BatchJob job;
};

// Reads the command line (program name first). A usage error gives
// kExitUsage with a one-line error and the usage. The field options come
// from the field table and are applied by ApplyFieldOption.
BatchOptions ParseBatchOptions(const QStringList& arguments);

// The command line as main() gets it, for ParseBatchOptions. A file name is
// bytes: each byte that is not part of well-formed UTF-8 is held as the
// lone surrogate U+DC80 + byte (which no well-formed UTF-8 decodes to), so
// the paths of the job come out with exactly the bytes given.
QStringList ArgumentsFromBytes(int argc, const char* const* argv);

}  // namespace tessary
