#include "simulation/job_simulation.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string_view>

#include "heightmap/cutter.h"
#include "model/job_settings.h"
#include "model/message_catalogue.h"
#include "model/working_state.h"
#include "platform/job_fields.h"
#include "platform/messages.h"
#include "platform/text_output.h"
#include "posting/pass_planner.h"
#include "posting/pending_file.h"
#include "posting/simplify.h"
#include "simulation/gcode_reader.h"

namespace tessary {
namespace {

Message Refusal(std::string text) { return Message{Severity::kRefusal, std::move(text)}; }

// Millimetres per length unit of a job in units "inch" or "mm".
double UnitMm(const std::string& units) { return units == "mm" ? 1.0 : 25.4; }

// Feeds the moves of a G-code file to the simulator, noting where those
// that come below the stock top lie.
class FileMoves final : public GcodeMoves {
 public:
  FileMoves(Simulator& simulator, float top) : simulator_(simulator), top_(top) {}
  void Move(bool rapid, const Point3& to, long long line, double feed) override {
    simulator_.AddMove(rapid, to, line, feed);
    NoteFeed(rapid, line, feed);
    const Point3 from = started_ ? at_ : to;  // the first sets the cutter down
    if (std::min(from.z, to.z) < top_)
      for (const Point3& p : {from, to}) {
        x_lo = std::min(x_lo, p.x), x_hi = std::max(x_hi, p.x);
        y_lo = std::min(y_lo, p.y), y_hi = std::max(y_hi, p.y);
      }
    at_ = to;
    started_ = true;
  }
  void Dwell(double seconds) override { simulator_.Dwell(seconds); }
  void Retract(long long line) override {
    simulator_.Lift(line);
    started_ = false;
  }
  void Unplaced(bool rapid, long long line, double feed) override {
    simulator_.CountUnplaced(rapid);
    NoteFeed(rapid, line, feed);
  }
  bool Cuts() const { return x_lo <= x_hi; }

  // The extent of the moves below the top (empty while there is none).
  double x_lo = kNone, x_hi = -kNone, y_lo = kNone, y_hi = -kNone;
  // The line of the first feed move made before the file named a feed
  // rate (0: none was).
  long long unfed_line = 0;

 private:
  void NoteFeed(bool rapid, long long line, double feed) {
    if (!rapid && !(feed > 0) && unfed_line == 0) unfed_line = line;
  }

  static constexpr double kNone = std::numeric_limits<double>::infinity();
  Simulator& simulator_;
  float top_;
  Point3 at_;
  bool started_ = false;
};

std::string Figure(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

// Collects one pass's moves.
struct PassMoves final : ToolpathSink {
  std::vector<Move> moves;
  void Add(const Move& move) override { moves.push_back(move); }
};

// Times moves as the simulator does, without sweeping them.
class MoveTimer {
 public:
  MoveTimer(const MachineSettings& machine, double unit_mm, double feed) : time_(machine, unit_mm), feed_(feed) {}
  void Add(bool rapid, const Point3& to, double feed) {
    if (feed > 0) feed_ = feed;
    time_.Add(rapid, started_ ? at_ : to, to, feed_);
    started_ = true;
    at_ = to;
  }
  void Dwell(double seconds) { time_.Dwell(seconds); }
  // As Simulator::RapidUpTo.
  void RapidUpTo(double z) {
    if (started_) Add(true, {at_.x, at_.y, z}, 0);
  }
  MotionTime& Finish() {
    time_.Finish();
    return time_;
  }

 private:
  MotionTime time_;
  double feed_;
  Point3 at_{};
  bool started_ = false;
};

// The moves of a roughing toolpath, with the feed each is made at (0: the
// one in effect): each run's first feed at the plunge feed, as the writer
// words it.
template <class Add>
void RoughingMoves(const RoughingOutput& roughing, const OutputSettings& output, double cutting_feed, Add add) {
  PassMoves moves;
  PlanRoughing(roughing.floors, roughing.plan, moves);
  bool first_feed = true;
  for (const Move& move : moves.moves) {
    const bool feed = move.kind == Move::kFeed;
    double move_feed = 0;
    if (feed && output.plunge_feed) move_feed = first_feed ? *output.plunge_feed : cutting_feed;
    first_feed = !feed;
    add(move, move_feed);
  }
}

}  // namespace

bool WriteStaged(PendingFile& file, std::string_view bytes, MessageSink& messages, TextOutput& output) {
  auto fail = [&] {
    file.Discard(output);
    messages.Show(WriteFailure(file.Target(), file.Reason()));
    return false;
  };
  if (!file.Create(output)) return fail();
  file.Append(bytes);
  if (!file.Finish()) return fail();
  return true;
}

std::optional<Message> ReadGcodeFile(const std::string& path, double unit_mm, GcodeMoves& moves,
                                     GcodeReadResult* result) {
  const std::string named = "The G-code file " + QuotedPath(path);
  std::ifstream in(path, std::ios::binary);
  if (!in) return Refusal(named + " cannot be read: " + std::strerror(errno) + ".");
  errno = 0;
  const GcodeReadResult read = ReadGcode(in, unit_mm, moves);
  const int error = errno;  // why reading stopped, when it did (a folder opens, then cannot be read)
  if (result != nullptr) *result = read;
  if (!read.ok) return Refusal(named + " cannot be simulated: " + read.error + ".");
  if (in.bad())
    return Refusal(named + " could not be read to its end" +
                   (error != 0 ? ": " + std::string(std::strerror(error)) : "") + ".");
  return std::nullopt;
}

std::optional<Message> GcodeFileRefusal(const std::string& path, const std::string& units) {
  // A pipe or a FIFO can be read once only, by the simulation itself.
  struct stat info;
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
    return std::nullopt;
  struct NoMoves final : GcodeMoves {
    void Move(bool, const Point3&, long long, double) override {}
  } none;
  return ReadGcodeFile(path, UnitMm(units), none);
}

bool CheckPostingFields(const JobFields& fields, MessageSink& messages) {
  // The checks of PostOut, in its order and with its messages.
  return ReadPostFields(fields, messages, /*need_file=*/false).has_value();
}

JobSimulation::JobSimulation() = default;
JobSimulation::~JobSimulation() = default;

bool JobSimulation::Run(const WorkingState& state, const std::vector<float>& filtered,
                        const JobFields& fields, const SimulationJob& job, const OutputSettings& output,
                        bool compensated, MessageSink& messages, Progress* progress, const PostExtras& extras) {
  // The ball by its radius in double, as it always was; any other shape by
  // its cutter, whose reach is the radius the stock is laid out by.
  const bool ball = job.tool.shape == ToolSetting::Shape::kBall;
  const float dia_field = static_cast<float>(ReadField(fields, kCutterDia));
  const Cutter cutter = CutterForTool(job.tool, dia_field);
  const double radius = !ball ? static_cast<double>(cutter.Reach()) : job.ball_radius > 0 ? job.ball_radius : dia_field;
  if (!(radius > 0) || !std::isfinite(radius)) {
    messages.Show(Refusal("The simulation needs a cutter: \"Cutter Dia.:\" must be a number above 0."));
    return false;
  }
  const ZSettings z = ReadZSettings(fields);
  if (!std::isfinite(z.stock_top) || !std::isfinite(z.bottom)) {
    messages.Show(Refusal("The simulation needs \"Z Stock Top:\" and \"Z Bottom:\" as finite numbers."));
    return false;
  }
  if (state.Vmap.Empty() || filtered.size() != state.Vmap.Size()) {
    messages.Show(kNoGridMessage);
    return false;
  }
  // The relief meant to be cut, in length units.
  relief_.Resize(state.Vmap.MaxI(), state.Vmap.MaxJ());
  for (std::size_t k = 0; k < filtered.size(); ++k) {
    const Vertex& v = state.Vmap.Data()[k];
    relief_.Data()[k] = {v.x, v.y, HeightOf(z, filtered[k])};
  }

  StockLayout layout;
  layout.left = state.Vmap(0, 0).x;
  layout.bottom = state.Vmap(0, 0).y;
  layout.step_x = state.StepX;
  layout.step_y = state.StepY;
  layout.cuts_x = state.Vmap.MaxI();
  layout.cuts_y = state.Vmap.MaxJ();
  layout.radius = radius;
  layout.top = z.stock_top;
  layout.resolution = job.resolution;
  // A roughing pass is swept on the same stock first: the margins cover the
  // larger of the two reaches.
  const bool roughs = extras.roughing != nullptr && job.check_path.empty();
  const Cutter rough_cutter =
      roughs ? CutterForTool(extras.roughing->tool, static_cast<float>(extras.roughing->tool.diameter / 2)) : cutter;
  if (roughs) layout.radius = std::max<double>(radius, rough_cutter.Reach());
  const std::optional<StockPlan> plan = PlanStock(layout);
  if (!plan) {
    const std::string cells = "even at " + std::to_string(kMinResolution) + " cells per grid step ";
    const std::string limit = " would need more than " + std::to_string(kStockMemoryLimit >> 20) + " MiB";
    // The stock reaches the cutter's radius beyond the part: a cutter many
    // grid steps wide makes it too large however small the part.
    StockLayout part = layout;
    part.radius = 0;
    if (PlanStock(part)) {
      const double steps = layout.radius / std::min(state.StepX, state.StepY);
      messages.Show(Refusal("The stock is too large to simulate: it reaches the cutter's radius (" +
                            Figure(layout.radius) + ", " + std::to_string(std::llround(steps)) +
                            " grid steps) beyond the part on every side, and " + cells + "it" + limit +
                            ": use fewer cuts, or a smaller cutter."));
    } else {
      messages.Show(Refusal("The part is too large to simulate: " + cells + "its stock" + limit + "."));
    }
    return false;
  }
  SimulationOptions options;
  options.feed = ReadField(fields, kFeedRate);
  options.unit_mm = UnitMm(job.units);
  options.machine = job.machine;
  options.stop = progress;
  SimulationOptions finishing = options;
  finishing.outline_points = job.outline_points;
  simulator_ = ball ? std::make_unique<Simulator>(*plan, radius, z.stock_top, finishing)
                    : std::make_unique<Simulator>(*plan, cutter, z.stock_top, finishing);
  // A run that ends early may leave a batch being swept in the background;
  // it is waited for before the run returns, while the progress it asks
  // whether to stop is still there.
  struct WaitForSweep {
    Simulator& simulator;
    ~WaitForSweep() { simulator.WaitForSweep(); }
  } wait_for_sweep{*simulator_};
  // Roughing first, with its own cutter on the same stock; finishing then
  // starts from what roughing left.
  StockHeights roughed;
  StockReport::Roughing roughing_figures;
  if (roughs) {
    const RoughingOutput& roughing = *extras.roughing;
    StockReport::Roughing& r = roughing_figures;
    r.present = true;
    float lowest = z.stock_top;
    for (std::size_t k = 0; k < roughing.floors.Size(); ++k) lowest = std::min(lowest, roughing.floors.Data()[k].z);
    r.layers = RoughingLayers(z.stock_top, lowest, roughing.plan.step_down);
    Simulator rough_sim(*plan, rough_cutter, z.stock_top, options);
    if (output.dialect != Dialect::kPlain && output.spindle_rpm && output.dwell_seconds > 0)
      rough_sim.Dwell(output.dwell_seconds);
    RoughingMoves(roughing, output, options.feed, [&](const Move& move, double feed) {
      rough_sim.AddMove(move.kind == Move::kRapid, {move.x, move.y, move.z}, 0, feed);
    });
    rough_sim.Finish();
    if (progress && progress->StopRequested()) {
      messages.Show(kStoppedMessage);
      return false;
    }
    r.planned_seconds = rough_sim.Figures().planned_seconds;
    r.feed_seconds = rough_sim.Figures().feed_seconds;
    r.untimed_moves = rough_sim.Figures().untimed_moves;
    // Roughing's gouges are where it cuts below the relief plus the
    // allowance it is to leave for finishing (or below the stock top, where
    // the stock was never as high as that).
    Grid<Vertex> floor_meant = relief_;
    for (std::size_t k = 0; k < floor_meant.Size(); ++k) {
      float& meant = floor_meant.Data()[k].z;
      meant = std::min(meant + roughing.allowance, z.stock_top);
    }
    const StockReport rough_report = MakeStockReport(rough_sim, floor_meant, job.tolerance, job.units);
    const StockReport into_relief = MakeStockReport(rough_sim, relief_, job.tolerance, job.units);
    r.swept = true;
    r.gouged_points = rough_report.gouged_points;
    r.deepest_gouge = rough_report.deepest_gouge;
    r.below_relief_points = into_relief.gouged_points;
    r.deepest_below_relief = into_relief.deepest_gouge;
    // The roughed heights are kept for what finishing meets, without a
    // third stock alive.
    roughed = rough_sim.TakeHeights();
    simulator_->StartFrom(roughed);
  }

  std::string units = job.units;
  long long unfed_line = 0;  // the file's first feed move before its first F
  zigzag_against_ = -1;
  file_warning_.reset();
  checked_lines_ = 0;
  int passes = 0;  // reported one by one as they are planned, and once all are swept
  if (!job.check_path.empty()) {
    FileMoves moves(*simulator_, z.stock_top);
    GcodeReadResult read;
    if (const std::optional<Message> refusal = ReadGcodeFile(job.check_path, options.unit_mm, moves, &read)) {
      messages.Show(*refusal);
      return false;
    }
    // A file that names no axis, or never names one of them, gives no move
    // to simulate, and one whose origin is not the job's cuts nothing, or
    // beyond the stock: the report alone would not say why.
    const Vertex &first = relief_(0, 0), &last = relief_(relief_.MaxI(), relief_.MaxJ());
    // (The list form: it gives values, not references to the temporaries.)
    const auto [part_x0, part_x1] = std::minmax({static_cast<double>(first.x), static_cast<double>(last.x)});
    const auto [part_y0, part_y1] = std::minmax({static_cast<double>(first.y), static_cast<double>(last.y)});
    const double reach = radius * (1 + 1e-6) + 1e-9;
    if (!read.names_axis) {
      file_warning_ = "The file names no X, Y or Z, so it has no move to simulate: is it a toolpath?";
    } else if (read.never_named != 0) {
      file_warning_ = std::string("The file never names ") + read.never_named +
                      ", so none of its moves could be simulated: is it a toolpath for three axes?";
    } else if (!moves.Cuts()) {
      file_warning_ = "The file's moves never come below Z Stock Top (" + Figure(z.stock_top) +
                      "), so they cut nothing: is its Z origin the job's?";
    } else if (moves.x_lo < part_x0 - reach || moves.x_hi > part_x1 + reach || moves.y_lo < part_y0 - reach ||
               moves.y_hi > part_y1 + reach) {
      // A file posted in the other unit is brought into the job's, and so
      // comes out 25.4 times larger or smaller.
      const bool other_units = *read.units != '\0' && read.units != job.units;
      const std::string question =
          other_units ? std::string("the file is in ") +
                            (read.units == std::string_view("mm") ? "millimetres (G21)" : "inches (G20)") +
                            " and the job in " + (job.units == "mm" ? "millimetres" : "inches") +
                            "; are they meant to be the same?"
                      : "is its origin the job's?";
      file_warning_ = "The file cuts beyond the part: its moves below the stock top reach X" +
                      Figure(moves.x_lo) + " to " + Figure(moves.x_hi) + " and Y" + Figure(moves.y_lo) +
                      " to " + Figure(moves.y_hi) + ", the part X" + Figure(part_x0) + " to " +
                      Figure(part_x1) + " and Y" + Figure(part_y0) + " to " + Figure(part_y1) + ": " +
                      question;
    } else if (read.moves_after_end > 0) {
      file_warning_ = "The file goes on after its program end (" + read.end_word + " at line " +
                      std::to_string(read.end_line) + "): " + std::to_string(read.moves_after_end) +
                      (read.moves_after_end == 1 ? " move" : " moves") + " from line " +
                      std::to_string(read.first_line_after_end) +
                      " on were simulated too, as GRBL runs them; LinuxCNC stops at the end.";
    }
    unfed_line = moves.unfed_line;
    checked_lines_ = read.lines;
  } else {
    // The moves PostOut writes, pass by pass; each pass is planned a second
    // time without Max Dip and Max Rise to see where Max Rise held the
    // cutter down.
    bool dirs[kDirBoxCount];
    for (int d = 0; d < kDirBoxCount; ++d) dirs[d] = fields.DirChecked(d);
    ZSettings free_z = z;
    free_z.max_dip = free_z.max_rise = std::numeric_limits<float>::infinity();
    const PassPlanner planner(state.Vmap, dirs, z, extras.zigzag),
        free_planner(state.Vmap, dirs, free_z, extras.zigzag);
    PassMoves held, free, posted;
    // The points the post leaves out along a pass (--tolerance) are left
    // out here too: the moves swept are the moves written.
    Simplifier<PassMoves> simplifier(posted, output.tolerance);
    // The line each move has in a plain toolpath file: one a move, and one
    // more for the "G01" that stands on its own line whenever the moves
    // turn from rapids to feeds. (A dialect's header puts the moves further
    // down: then the moves are numbered from 1, and --check of the file
    // written gives its lines.)
    const bool plain = output.dialect == Dialect::kPlain;
    // A dialect's header waits for the spindle.
    if (!plain && output.spindle_rpm && output.dwell_seconds > 0) simulator_->Dwell(output.dwell_seconds);
    long long line = 0;
    bool feeding = false;
    passes = planner.PassCount();
    for (int pass = 0; pass < passes; ++pass) {
      if (progress) {
        if (progress->StopRequested()) {
          messages.Show(kStoppedMessage);
          return false;
        }
        progress->Report(pass, passes);
      }
      held.moves.clear();
      free.moves.clear();
      posted.moves.clear();
      planner.Plan(pass, held);
      free_planner.Plan(pass, free);
      for (std::size_t k = 0; k < held.moves.size(); ++k) {
        const Move& move = held.moves[k];
        // Held down by no more than the tolerance, the ball comes no
        // deeper than that below where it would have gone. Max Dip only
        // ever holds the cutter above that path, and the simplification
        // only ever replaces points by a move above them, so those leave
        // material but never gouge.
        if (move.kind == Move::kFeed) causes_.max_rise |= free.moves[k].z - move.z > job.tolerance;
        if (output.tolerance > 0)
          simplifier.Add(move);
        else
          posted.Add(move);
      }
      simplifier.Finish();
      for (const Move& move : posted.moves) {
        const bool feed = move.kind == Move::kFeed;
        line += plain && feed && !feeding ? 2 : 1;
        // The first feed after rapids at the plunge feed, the rest at the
        // cutting feed (a zig-zag link is fed on from the pass before).
        double move_feed = 0;
        if (feed && output.plunge_feed) move_feed = !feeding ? *output.plunge_feed : options.feed;
        feeding = feed;
        // A plain file names no feed rate at all, as a checked one may not.
        if (plain && feed && unfed_line == 0) unfed_line = line;
        simulator_->AddMove(!feed, {move.x, move.y, move.z}, line, move_feed);
      }
    }
    // A dialect's footer lifts the cutter to the clearance before the
    // program ends.
    if (!plain) simulator_->RapidUpTo(z.clearance, line + 1);
    if (extras.zigzag != nullptr) {
      // The same job without zig-zag, timed alone.
      const PassPlanner plain_planner(state.Vmap, dirs, z);
      MoveTimer timer(options.machine, options.unit_mm, options.feed);
      if (!plain && output.spindle_rpm && output.dwell_seconds > 0) timer.Dwell(output.dwell_seconds);
      PassMoves moves;
      Simplifier<PassMoves> simplify(moves, output.tolerance);
      bool was_feed = false;
      for (int pass = 0; pass < plain_planner.PassCount(); ++pass) {
        moves.moves.clear();
        if (output.tolerance > 0) {
          plain_planner.Plan(pass, simplify);
          simplify.Finish();
        } else {
          plain_planner.Plan(pass, moves);
        }
        for (const Move& move : moves.moves) {
          const bool feed = move.kind == Move::kFeed;
          double move_feed = 0;
          if (feed && output.plunge_feed) move_feed = !was_feed ? *output.plunge_feed : options.feed;
          was_feed = feed;
          timer.Add(!feed, {move.x, move.y, move.z}, move_feed);
        }
      }
      if (!plain) timer.RapidUpTo(z.clearance);
      zigzag_against_ = timer.Finish().PlannedSeconds();
    }
  }
  simulator_->Finish();
  if (progress && progress->StopRequested()) {
    messages.Show(kStoppedMessage);
    return false;
  }
  if (progress && passes > 0) progress->Report(passes, passes);
  // A file's moves are as they are, however the job's boxes are ticked.
  causes_.from_file = !job.check_path.empty();
  causes_.compensation_off = !compensated && !causes_.from_file;
  report_ = MakeStockReport(*simulator_, relief_, job.tolerance, units);
  report_.asked_resolution = job.resolution;
  report_.path.first_unfed_line = unfed_line;
  report_.path.assumed_feed = options.feed;
  if (zigzag_against_ >= 0 && report_.path.untimed_moves == 0)
    report_.zigzag_saves_seconds = std::max(0.0, zigzag_against_ - report_.path.planned_seconds);
  if (roughs) {
    // What finishing meets: the most it takes off any cell of the roughed
    // stock (the first move over a cell meets nearly all of it).
    StockReport::Roughing& r = report_.roughing;
    r = roughing_figures;
    const StockHeights& left = simulator_->Stock().z;
    for (std::size_t k = 0; k < left.size(); ++k)
      r.most_material_met = std::max(r.most_material_met, static_cast<double>(roughed[k] - left[k]));
  }
  return true;
}

std::string SimulationFinding(const StockReport& report) {
  std::string text = "Simulated: ";
  if (report.gouged_points == 0) {
    text += "no gouge";
  } else {
    text += "gouges at " + Counted(report.gouged_points, "point", "points") + ", up to " +
            Figure(report.deepest_gouge) + (report.units.empty() ? "" : " " + report.units) + " deep";
  }
  if (report.path.rapid_cuts > 0) text += "; rapid moves cut the stock";
  text += report.path.untimed_moves > 0
              ? "; the time not known (no feed rate)"
              : "; " + ClockText(report.path.planned_seconds) + " with acceleration";
  if (report.zigzag_saves_seconds >= 0) text += "; zig-zag saves " + ClockText(report.zigzag_saves_seconds);
  if (report.roughing.present) {
    const StockReport::Roughing& g = report.roughing;
    text += "; roughing: " + Counted(g.layers, "layer", "layers") + ", " +
            (g.untimed_moves > 0 ? std::string("the time not known")
                                 : ClockText(g.planned_seconds) + " with acceleration");
    if (g.swept && g.gouged_points > 0) text += ", gouges at " + Counted(g.gouged_points, "point", "points");
  }
  return text;
}

std::string SimulationBrief(const StockReport& report) {
  std::string text = "No gouge";
  if (report.gouged_points > 0) {
    char depth[32];
    std::snprintf(depth, sizeof depth, "%.3g", report.deepest_gouge);
    text = std::string("Gouged ") + depth;
  }
  if (report.path.rapid_cuts > 0)
    text = report.gouged_points > 0 ? text + ", rapids cut" : "Rapids cut the stock";
  return text + " \u00b7 " +
         (report.path.untimed_moves > 0 ? std::string("no feed rate")
                                        : ClockText(report.path.planned_seconds));
}

std::optional<std::string> JobSimulation::GougeWarning() const {
  if (report_.gouged_points == 0) return std::nullopt;
  return GougeMessage(report_, causes_);
}

bool JobSimulation::WriteReport(PendingFile& file, MessageSink& messages, TextOutput& output) const {
  return WriteStaged(file, ReportJson(report_), messages, output);
}

}  // namespace tessary
