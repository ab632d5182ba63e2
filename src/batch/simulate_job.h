#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/grid.h"
#include "model/output_settings.h"
#include "posting/post_out.h"
#include "simulation/motion_time.h"
#include "simulation/simulator.h"
#include "simulation/stock_report.h"

namespace tessary {

struct WorkingState;
class JobFields;
class MessageSink;
class PendingFile;
class TextOutput;

// What tessary-batch is asked to simulate, and how.
struct SimulationJob {
  bool simulate = false;    // --simulate, or implied by --report, --render, --check
  std::string report_path;  // --report: the report as JSON
  std::string render_path;  // --render: the shaded stock as a PNG
  std::string check_path;   // --check: a G-code file simulated in place of posting
  double tolerance = kDefaultGougeTolerance;
  int resolution = kDefaultResolution;
  std::string units = "inch";  // the unit of the job's numbers (--units)
  double ball_radius = 0;      // --tool ball:DIA; 0 takes "Cutter Dia." as the radius
  MachineSettings machine;
};

// One simulation of a job: the toolpath PostOut would write (planned from
// Vmap and the fields, the same moves) or a G-code file, swept through a
// stock over the part, then compared with the relief the filters left.
class JobSimulation {
 public:
  JobSimulation();
  ~JobSimulation();

  // Simulates; false after a refusal (no cutter, a grid too large for the
  // stock's memory limit, a file that cannot be read or followed). For the
  // job's own toolpath the Z fields must be ones PostOut accepts: call it
  // when CheckPostingFields says so.
  // compensated says whether the heights were compensated (ticked and not
  // skipped).
  // output gives the simplification and the plunge feed the post uses.
  // extras are the post's: with zig-zag links the report gains the time
  // they save against the same job without them; with a roughing toolpath
  // its time, its gouges (when its tool is a ball the stock can sweep),
  // and the largest depth of material the finishing cutter meets after it.
  bool Run(const WorkingState& state, const std::vector<float>& filtered, const JobFields& fields,
           const SimulationJob& job, const OutputSettings& output, bool compensated, MessageSink& messages,
           const PostExtras& extras = {});

  const StockReport& Report() const { return report_; }
  // The warning for gouges deeper than the tolerance, if there are any.
  std::optional<std::string> GougeWarning() const;

  // Each writes into the staged file; false after a message naming it.
  bool WriteReport(PendingFile& file, MessageSink& messages, TextOutput& output) const;
  bool WriteRender(PendingFile& file, MessageSink& messages, TextOutput& output) const;

 private:
  std::unique_ptr<Simulator> simulator_;
  Grid<Vertex> relief_;
  StockReport report_;
  GougeCauses causes_;
  double zigzag_against_ = -1;  // the planned seconds without zig-zag, when asked
};

// True when the fields give a toolpath PostOut would write (a direction
// ticked, Z fields in order and finite); otherwise shows the message
// PostOut would and returns false.
bool CheckPostingFields(const JobFields& fields, MessageSink& messages);

}  // namespace tessary
