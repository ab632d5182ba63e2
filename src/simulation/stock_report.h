#pragma once

#include <optional>
#include <string>

#include "model/grid.h"
#include "simulation/simulator.h"

namespace tessary {

inline constexpr double kDefaultGougeTolerance = 0.001;

// The simulated stock against the relief meant to be cut: the grid's
// points with their heights in length units (the heights the filters
// left, before compensation).
struct StockReport {
  std::string units;      // "inch", "mm" or "" when unknown
  double tolerance = kDefaultGougeTolerance;
  int resolution = 0;     // cells per grid step
  int asked_resolution = 0;  // asked for: more than resolution when the memory limit took fewer
  long long points = 0;   // grid points compared
  // Gouges: stock below the relief by more than the tolerance.
  long long gouged_points = 0;
  double gouged_share = 0;  // of the points
  double deepest_gouge = 0;
  double deepest_x = 0, deepest_y = 0;
  // Material left: stock above the relief (0 where it is not).
  double most_left = 0, mean_left = 0;
  long long points_left = 0;  // more than the tolerance above
  PathFigures path;

  // Zig-zag finishing: the planned time the same job takes without it,
  // less its own (negative when there is no such comparison).
  double zigzag_saves_seconds = -1;
  // Roughing, when the job has it: the roughing toolpath's own figures,
  // swept with its own tool, and the largest depth of material the
  // finishing cutter meets: the most it takes off any cell of the stock
  // roughing left.
  struct Roughing {
    bool present = false;
    bool swept = false;  // the roughing moves were simulated with their tool
    // Below the relief plus the allowance, and below the relief itself.
    long long gouged_points = 0;
    double deepest_gouge = 0;
    long long below_relief_points = 0;
    double deepest_below_relief = 0;
    double planned_seconds = 0, feed_seconds = 0;
    long long untimed_moves = 0;  // with no feed rate, left out of the times
    long long layers = 0;
    double most_material_met = 0;
  } roughing;
};

StockReport MakeStockReport(const Simulator& simulator, const Grid<Vertex>& relief, double tolerance,
                            const std::string& units);

// The stock's height at grid point (i, j): the cell centred on it.
float StockAtPoint(const StockField& stock, const StockPlan& plan, int i, int j);

// A few plain lines for a terminal, each ending in '\n'.
std::string ReportText(const StockReport& report);
// The report as a JSON object, with names a script can read.
std::string ReportJson(const StockReport& report);

// What may have made the toolpath gouge, as the job shows it.
struct GougeCauses {
  bool max_rise = false;          // Max Rise held the cutter down somewhere, by more than the tolerance
  bool compensation_off = false;  // "Use Cutter Comp." not ticked, or skipped, for moves the job made
  // The moves came from a file, so the holds above are not known.
  bool from_file = false;
};

// The warning for a report with gouges: "The toolpath cuts up to D below
// the relief at N points; " and the likeliest cause with what to do.
std::string GougeMessage(const StockReport& report, const GougeCauses& causes);

// The warning for a report whose rapid moves cut the stock, or nothing:
// "The toolpath's rapids cut up to D into the stock, at N moves from line
// L; " and what to do.
std::optional<std::string> RapidCutMessage(const StockReport& report);

// "1 point", "2 points": a count with its noun.
std::string Counted(long long n, const char* one, const char* many);

// h:mm:ss, rounded to the second.
std::string ClockText(double seconds);

}  // namespace tessary
