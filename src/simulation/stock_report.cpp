/*
 * Compares the stock a simulator leaves with the relief it was meant to cut, and puts the result
 * into words. MakeStockReport measures the difference at each grid point and copies the path
 * figures; the text, the JSON and the short messages are then written from that report alone, so
 * they agree with one another. The simulator must have finished first, as its stock and figures
 * are not final before that. The asked resolution, the zig-zag saving and the roughing part are
 * not measured here: they have to be put into the report before it is written out. Nothing is
 * shared between calls.
 */
#include "simulation/stock_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tessary {
namespace {

std::string Number(double value, const char* format = "%.6g") {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// A share as a percentage to three figures, in plain decimals however
// small ("0.0000998", never "9.98e-05").
std::string Percent(double share) {
  // A share of 9.98e-7 makes v 9.98e-5, whose logarithm has the floor -5, so 2 + 5 = 7 decimals
  // give 0.0000998. Nought and NaN take the early return, so the logarithm only sees positive
  // values; from 0.001 up to 100 the %g form stays in plain decimals by itself. The cap of 20
  // decimals keeps the text well inside its buffer.
  const double v = 100 * share;
  if (!(v > 0) || v >= 0.001) return Number(v, "%.3g");
  const int decimals = std::min(20, 2 - static_cast<int>(std::floor(std::log10(v))));
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

// Both forms are whole phrases, so that a verb can agree too ("feed move has", "feed moves have").
// Nought takes the plural.
std::string Counted(long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// With 4 cells a step and a margin of 10, grid point 3 is column 10 + 3 * 4 = 22. The index is not
// checked, so i and j must lie on the grid the plan was made for.
float StockAtPoint(const StockField& stock, const StockPlan& plan, int i, int j) {
  return stock.At(plan.margin_x + i * plan.resolution, plan.margin_y + j * plan.resolution);
}

// The relief must have the grid that the simulator's plan was laid out over, since both are read
// with the same i and j.
StockReport MakeStockReport(const Simulator& simulator, const Grid<Vertex>& relief, double tolerance,
                            const std::string& units) {
  StockReport report;
  report.units = units;
  report.tolerance = tolerance;
  report.resolution = simulator.Plan().resolution;
  report.path = simulator.Figures();
  double left_sum = 0;
  for (int i = 0; i <= relief.MaxI(); ++i)
    for (int j = 0; j <= relief.MaxJ(); ++j) {
      const Vertex& v = relief(i, j);
      const double stock = StockAtPoint(simulator.Stock(), simulator.Plan(), i, j);
      // Positive is material left standing, negative a cut below the relief. Stock at -0.53 over a
      // relief of -0.50 gives -0.03, which is a gouge 0.03 deep when the tolerance is 0.01.
      const double above = stock - static_cast<double>(v.z);
      ++report.points;
      if (-above > tolerance) {
        ++report.gouged_points;
        // Strictly deeper, so among equal gouges the first one met gives the place reported.
        if (-above > report.deepest_gouge) {
          report.deepest_gouge = -above;
          report.deepest_x = v.x;
          report.deepest_y = v.y;
        }
      }
      // The tolerance governs only the count of points left; the most and the sum take in even the
      // slightest excess. A gouged point adds nothing to the sum but still counts in the divisor
      // below: points at 0.2, 0.2, 0 and -0.1 have a mean of 0.4 / 4 = 0.1 left, not 0.075.
      if (above > 0) {
        left_sum += above;
        report.most_left = std::max(report.most_left, above);
        if (above > tolerance) ++report.points_left;
      }
    }
  if (report.points > 0) {
    report.gouged_share = static_cast<double>(report.gouged_points) / static_cast<double>(report.points);
    report.mean_left = left_sum / static_cast<double>(report.points);
  }
  return report;
}

std::string ClockText(double seconds) {
  // A billion hours and more (a file with a feed near nought, say) as the
  // most the clock shows, with a sign that there is more.
  constexpr double kMost = 3600e9;
  // Written as a negation so that NaN goes this way as well as infinity; llround below has no
  // defined result for either.
  if (!(seconds < kMost)) return ">999999999:59:59";
  // Rounded before it is split, so a second carries into the minutes: 59.6 becomes 0:01:00, never
  // 0:00:60. 3725.4 gives 1:02:05, and a negative time shows as nought.
  const long long s = std::llround(std::max(0.0, seconds));
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

// Builds the report a sentence at a time. The gouges, the material left, the path and the
// machining time are given in every report; the other sentences depend on a count, a line number
// above nought or a flag, because their figures mean nothing without it.
std::string ReportText(const StockReport& r) {
  const std::string unit = r.units.empty() ? "" : " " + r.units;
  const PathFigures& p = r.path;
  std::string text;
  if (r.gouged_points == 0) {
    text += "Simulation: no gouge deeper than " + Number(r.tolerance) + unit + " at the " +
            std::to_string(r.points) + " grid points.\n";
  } else {
    text += "Simulation: gouges deeper than " + Number(r.tolerance) + unit + " at " +
            std::to_string(r.gouged_points) + " of " + std::to_string(r.points) + " grid points (" +
            Percent(r.gouged_share) + "%), the deepest " + Number(r.deepest_gouge, "%.4g") + unit +
            " at X" + Number(r.deepest_x) + " Y" + Number(r.deepest_y) + ".\n";
  }
  // Said only when the plan had to use fewer cells than were asked for, for instance 8 instead of
  // 16.
  if (r.asked_resolution > r.resolution && r.resolution > 0)
    text += "Stock: " + std::to_string(r.resolution) + " cells a grid step, not the " +
            std::to_string(r.asked_resolution) + " asked for: more would need over " +
            std::to_string(kStockMemoryLimit >> 20) + " MiB.\n";
  if (p.rapid_cuts > 0)
    text += "Rapid moves cut the stock: " + std::to_string(p.rapid_cuts) + ", the first at line " +
            std::to_string(p.first_rapid_cut.move) + ", the deepest " + Number(p.deepest_rapid_cut.depth, "%.4g") +
            unit + " at line " + std::to_string(p.deepest_rapid_cut.move) + ".\n";
  text += "Material left: at most " + Number(r.most_left, "%.4g") + unit + ", " + Number(r.mean_left, "%.4g") +
          unit + " on average; more than the tolerance at " + Counted(r.points_left, "point", "points") + ".\n";
  text += "Path: " + Counted(p.feed_moves, "feed move", "feed moves") + " (" + Number(p.feed_length, "%.6g") + unit +
          "), " + Counted(p.rapid_moves, "rapid move", "rapid moves") + " (" + Number(p.rapid_length, "%.6g") + unit +
          ").\n";
  if (p.retracts > 0)
    text += "Retracts home or to the machine's Z: " + std::to_string(p.retracts) + ", the first at line " +
            std::to_string(p.first_retract_line) +
            "; each taken as straight up, and left out of the path and the times.\n";
  if (p.first_unfed_line > 0) {
    text += "Feed rate: the file feeds from line " + std::to_string(p.first_unfed_line) +
            " before it names one (F), which GRBL and LinuxCNC refuse";
    // The job's rate is named only when it could time every such move. Otherwise the machining
    // time sentence below gives the reason instead.
    if (p.untimed_moves == 0)
      text += "; until it does, its feed moves are timed at the job's Feed Rate (" + Number(p.assumed_feed) +
              unit + " a minute)";
    text += ".\n";
  }
  // The times leave these moves out, so even one of them would make the total too short to be
  // shown as the job's.
  if (p.untimed_moves > 0)
    text += "Machining time: not known, as " + Counted(p.untimed_moves, "feed move has", "feed moves have") +
            " no feed rate to be timed at (the job's Feed Rate is " + Number(p.assumed_feed) + ").\n";
  else
    text += "Machining time: " + ClockText(p.planned_seconds) + " with acceleration, " +
            ClockText(p.feed_seconds) + " from length and feed alone.\n";
  // Below nought means that there is no comparison to tell of; nought itself is a result and is
  // printed.
  if (r.zigzag_saves_seconds >= 0)
    text += "Zig-zag saves " + ClockText(r.zigzag_saves_seconds) + " against finishing one way.\n";
  if (r.roughing.present) {
    const StockReport::Roughing& g = r.roughing;
    text += "Roughing: " + Counted(g.layers, "layer", "layers") + ", machining time " +
            (g.untimed_moves > 0 ? std::string("not known (no feed rate)")
                                 : ClockText(g.planned_seconds) + " with acceleration, " +
                                       ClockText(g.feed_seconds) + " from length and feed alone") +
            ".\n";
    // Two depths are told apart here. With an allowance of 0.5, stock left 0.3 above the relief is
    // 0.2 too low for the roughing, yet the finished surface is unharmed; only points below the
    // relief itself are damage that finishing cannot undo.
    if (g.swept)
      text += g.gouged_points == 0
                  ? "Roughing: nowhere below the relief plus the allowance by more than " + Number(r.tolerance) +
                        unit + ".\n"
                  : "Roughing: below the relief plus the allowance by more than " + Number(r.tolerance) + unit +
                        " at " + Counted(g.gouged_points, "grid point", "grid points") + ", the deepest " +
                        Number(g.deepest_gouge, "%.4g") + unit +
                        (g.below_relief_points == 0
                             ? " (into the allowance only, never the relief).\n"
                             : "; below the relief itself at " +
                                   Counted(g.below_relief_points, "grid point", "grid points") + ", the deepest " +
                                   Number(g.deepest_below_relief, "%.4g") + unit + ".\n");
    text += "Finishing after roughing: the cutter meets at most " + Number(g.most_material_met, "%.4g") + unit +
            " of material (the most it takes off any point of the roughed stock).\n";
  }
  return text;
}

std::string ReportJson(const StockReport& r) {
  const PathFigures& p = r.path;
  std::string json = "{\n";
  // The value goes in as it stands, so text must already have been through JsonText. Exactly one
  // call may pass last, and it must be the final one, or the commas come out wrong.
  auto field = [&](const std::string& name, const std::string& value, bool last = false) {
    json += "  " + JsonText(name) + ": " + value + (last ? "\n" : ",\n");
  };
  // JSON has no infinity or NaN, so these become null.
  auto number = [&](double v) { return std::isfinite(v) ? Number(v, "%.10g") : std::string("null"); };
  field("units", JsonText(r.units));
  field("tolerance", number(r.tolerance));
  field("cells_per_step", std::to_string(r.resolution));
  field("grid_points", std::to_string(r.points));
  field("gouged_points", std::to_string(r.gouged_points));
  field("gouged_share", number(r.gouged_share));
  field("deepest_gouge", number(r.deepest_gouge));
  // Without a gouge there is no place to name, and a coordinate of 0 would read as a real one.
  field("deepest_gouge_x", r.gouged_points ? number(r.deepest_x) : "null");
  field("deepest_gouge_y", r.gouged_points ? number(r.deepest_y) : "null");
  field("rapid_cuts", std::to_string(p.rapid_cuts));
  field("first_rapid_cut_line", p.rapid_cuts ? std::to_string(p.first_rapid_cut.move) : "null");
  field("deepest_rapid_cut", number(p.deepest_rapid_cut.depth));
  field("deepest_rapid_cut_line", p.rapid_cuts ? std::to_string(p.deepest_rapid_cut.move) : "null");
  field("most_material_left", number(r.most_left));
  field("mean_material_left", number(r.mean_left));
  field("points_left_above_tolerance", std::to_string(r.points_left));
  field("feed_moves", std::to_string(p.feed_moves));
  field("rapid_moves", std::to_string(p.rapid_moves));
  field("cutting_length", number(p.feed_length));
  field("rapid_length", number(p.rapid_length));
  // These two keys, like the untimed moves, the zig-zag and the roughing ones, are absent when
  // they do not apply, while other unknown values are present as null. A reader of the JSON has to
  // allow for both.
  if (p.retracts > 0) {
    field("retracts", std::to_string(p.retracts));
    field("first_retract_line", std::to_string(p.first_retract_line));
  }
  // Times that leave out feed moves with no feed rate say nothing of the job's.
  const bool timed = p.untimed_moves == 0;
  if (!timed) field("untimed_feed_moves", std::to_string(p.untimed_moves));
  field("time_feed_seconds", timed ? number(p.feed_seconds) : "null");
  // This is the closing field only when neither the zig-zag nor the roughing fields follow. The
  // last flags further down share these conditions, so a field added at the end means changing
  // them together.
  field("time_planned_seconds", timed ? number(p.planned_seconds) : "null",
        r.zigzag_saves_seconds < 0 && !r.roughing.present);
  if (r.zigzag_saves_seconds >= 0) {
    field("zigzag_saves_seconds", number(r.zigzag_saves_seconds));
    field("zigzag_saves", JsonText(ClockText(r.zigzag_saves_seconds)), !r.roughing.present);
  }
  if (r.roughing.present) {
    const StockReport::Roughing& g = r.roughing;
    field("roughing_layers", std::to_string(g.layers));
    field("roughing_time_feed_seconds", g.untimed_moves == 0 ? number(g.feed_seconds) : "null");
    field("roughing_time_planned_seconds", g.untimed_moves == 0 ? number(g.planned_seconds) : "null");
    field("roughing_gouged_points", g.swept ? std::to_string(g.gouged_points) : "null");
    field("roughing_deepest_gouge", g.swept ? number(g.deepest_gouge) : "null");
    field("roughing_below_relief_points", g.swept ? std::to_string(g.below_relief_points) : "null");
    field("roughing_deepest_below_relief", g.swept ? number(g.deepest_below_relief) : "null");
    field("most_material_met", number(g.most_material_met), true);
  }
  return json + "}\n";
}

// Meant for a report that has gouges, as the count is not checked here. The causes are tried in
// order: the two settings together, then each alone, then the file, and the coarse grid when none
// of them is set.
std::string GougeMessage(const StockReport& report, const GougeCauses& causes) {
  std::string text = "The toolpath cuts up to " + Number(report.deepest_gouge, "%.3g") + " below the relief at " +
                     Counted(report.gouged_points, "point", "points") + "; ";
  // These pieces start in lower case and have no stop, because they are joined after a semicolon
  // or an "and".
  const char* const held = "Max Rise holds the cutter down where the relief climbs";
  const char* const uncompensated =
      "without cutter compensation the tool cuts into the relief beside each point";
  // The box's caption ends in a stop of its own, so the sentence ends after
  // more words.
  const char* const tick = "tick \"Use Cutter Comp.\"";
  if (causes.max_rise && causes.compensation_off)
    text = text + held + ", and " + uncompensated + ": " + tick + " and raise Max Rise.";
  else if (causes.max_rise)
    text = text + held + ": raise Max Rise, or use fewer cuts.";
  else if (causes.compensation_off)
    text = text + uncompensated + ": " + tick + " to correct the heights for the tool.";
  else if (causes.from_file)
    text += "the file's moves take the tool below the relief there.";
  else
    text += "the grid is too coarse for the cutter here: use more cuts, or a smaller cutter.";
  return text;
}

std::optional<std::string> RapidCutMessage(const StockReport& report) {
  const PathFigures& p = report.path;
  if (p.rapid_cuts == 0) return std::nullopt;
  return "The toolpath's rapids cut up to " + Number(p.deepest_rapid_cut.depth, "%.3g") +
         " into the stock, at " + Counted(p.rapid_cuts, "move", "moves") + " from line " +
         std::to_string(p.first_rapid_cut.move) +
         "; a rapid runs at the machine's top rate and can break the cutter: make them feed moves (G1), "
         "or keep them above the stock.";
}

}  // namespace tessary
