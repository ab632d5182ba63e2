#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/grid.h"
#include "model/output_settings.h"
#include "model/tool_setting.h"
#include "posting/post_out.h"
#include "simulation/motion_time.h"
#include "simulation/simulator.h"
#include "simulation/stock_report.h"

namespace tessary {

class GcodeMoves;
struct GcodeReadResult;

struct WorkingState;
class JobFields;
class MessageSink;
class PendingFile;
class Progress;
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
  ToolSetting tool;            // --tool: a shape other than the ball is swept as that cutter
  MachineSettings machine;
  // The most points the outline of the finishing moves keeps, for the 3D
  // view; 0 keeps none.
  std::size_t outline_points = 0;
};

// One simulation of a job: the toolpath PostOut would write (planned from
// Vmap and the fields, the same moves) or a G-code file, swept through a
// stock over the part, then compared with the relief the filters left.
class JobSimulation {
 public:
  JobSimulation();
  ~JobSimulation();

  // Simulates; false after a refusal or a stop asked for through progress
  // (the stop's message shown) (no cutter, a grid too large for the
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
           Progress* progress = nullptr, const PostExtras& extras = {});

  const StockReport& Report() const { return report_; }
  // The warning for gouges deeper than the tolerance, if there are any.
  std::optional<std::string> GougeWarning() const;
  // The warning for rapid moves that cut the stock, if there are any.
  std::optional<std::string> RapidWarning() const { return RapidCutMessage(report_); }
  // For a checked file: the warning when none of its moves comes below the
  // stock top, or those that do reach beyond the part by more than the
  // cutter's reach (its origin is likely not the job's).
  const std::optional<std::string>& FileWarning() const { return file_warning_; }
  // For a checked file: the lines read (0 for a job's own moves).
  long long CheckedLines() const { return checked_lines_; }

  // The finished stock, its layout and the relief it was compared with
  // (after a Run that returned true).
  const StockField& Stock() const { return simulator_->Stock(); }
  const StockPlan& Plan() const { return simulator_->Plan(); }
  const Simulator& Sim() const { return *simulator_; }
  const Grid<Vertex>& Relief() const { return relief_; }

  // Writes the report as JSON into the staged file; false after a message
  // naming it.
  bool WriteReport(PendingFile& file, MessageSink& messages, TextOutput& output) const;

 private:
  std::unique_ptr<Simulator> simulator_;
  Grid<Vertex> relief_;
  StockReport report_;
  GougeCauses causes_;
  double zigzag_against_ = -1;  // the planned seconds without zig-zag, when asked
  std::optional<std::string> file_warning_;
  long long checked_lines_ = 0;
};

// What a front end keeps of a finished simulation: the report, the stock
// and the relief.
using JobSimulationResult = JobSimulation;

// The one-line finding of a finished simulation, for a status bar:
// "Simulated: no gouge; 0:09:26 with acceleration" or "Simulated: gouges
// at 12 points, up to 0.004 deep; ...", then "; zig-zag saves 0:01:10"
// with zig-zag and "; roughing: 3 layers, 0:20:00 with acceleration" with
// roughing.
std::string SimulationFinding(const StockReport& report);
// The same in brief, for a narrow place: "No gouge · 0:09:26" or
// "Gouged 0.0042 · 0:09:26".
std::string SimulationBrief(const StockReport& report);

// Writes text into the staged file; false after a message naming it.
bool WriteStaged(PendingFile& file, std::string_view bytes, MessageSink& messages, TextOutput& output);

// Reads the G-code file at path, handing its moves on, in the unit of
// unit_mm millimetres: the refusal when it cannot be read or followed to
// its end, naming the file and the line; nullopt when it was.
// What the reader found is left in read when given.
std::optional<Message> ReadGcodeFile(const std::string& path, double unit_mm, GcodeMoves& moves,
                                     GcodeReadResult* read = nullptr);
// The same without a simulation (units "inch" or "mm", as SimulationJob
// has them), so that a file that cannot be followed is refused before the
// long work. A pipe or a FIFO is left to the simulation (nullopt): it can
// be read only once.
std::optional<Message> GcodeFileRefusal(const std::string& path, const std::string& units);

// True when the fields give a toolpath PostOut would write (a direction
// ticked, Z fields in order and finite); otherwise shows the message
// PostOut would and returns false.
bool CheckPostingFields(const JobFields& fields, MessageSink& messages);

}  // namespace tessary
