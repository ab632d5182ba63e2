// A G-code file of any bytes simulated as --check simulates one, over a
// small part: the reader either refuses it, naming the line, or hands on
// moves that the simulator sweeps in small batches on two threads. Then
// the stock never rises above its top and holds no NaN, the report's
// figures are finite, and its text and JSON carry no "inf", "nan" or
// negative clock.

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz_check.h"
#include "model/grid.h"
#include "simulation/gcode_reader.h"
#include "simulation/simulator.h"
#include "simulation/stock_report.h"

namespace {

using namespace tessary;

constexpr int kCuts = 8;
constexpr double kStep = 0.05, kRadius = 0.0625;
constexpr float kTop = 0.1f;

class Sweeping final : public GcodeMoves {
 public:
  explicit Sweeping(Simulator& simulator) : simulator_(simulator) {}
  void Move(bool rapid, const Point3& to, long long line, double feed) override {
    FUZZ_CHECK(std::isfinite(to.x) && std::isfinite(to.y) && std::isfinite(to.z), "a move to a point not finite");
    FUZZ_CHECK(feed >= 0 && std::isfinite(feed), "feed " + std::to_string(feed));
    simulator_.AddMove(rapid, to, line, feed);
  }
  void Dwell(double seconds) override {
    FUZZ_CHECK(seconds >= 0, "dwell " + std::to_string(seconds));
    simulator_.Dwell(seconds);
  }
  void Retract(long long line) override { simulator_.Lift(line); }

 private:
  Simulator& simulator_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  StockLayout layout;
  layout.step_x = layout.step_y = kStep;
  layout.cuts_x = layout.cuts_y = kCuts;
  layout.radius = kRadius;
  layout.top = kTop;
  layout.resolution = 2;
  const StockPlan plan = *PlanStock(layout);
  SimulationOptions options;
  options.threads = 2;
  options.feed = 15;
  options.moves_per_batch = 3;
  Simulator simulator(plan, kRadius, kTop, options);
  Sweeping sweeping(simulator);
  std::istringstream in(text);
  const GcodeReadResult read = ReadGcode(in, 25.4, sweeping);
  if (!read.ok) {
    FUZZ_CHECK(read.error.rfind("line " + std::to_string(read.lines) + ": ", 0) == 0, fuzz::Escaped(read.error));
    FUZZ_CHECK(read.error.size() < 200, "a refusal of " + std::to_string(read.error.size()) + " characters");
    return 0;
  }
  simulator.Finish();
  for (float z : simulator.Stock().z) FUZZ_CHECK(z <= kTop, "a cell at " + std::to_string(z));

  Grid<Vertex> relief;
  relief.Resize(kCuts, kCuts);
  for (int i = 0; i <= kCuts; ++i)
    for (int j = 0; j <= kCuts; ++j)
      relief(i, j) = {static_cast<float>(i * kStep), static_cast<float>(j * kStep),
                      static_cast<float>(0.05 * ((i + j) % 3) - 0.05)};
  const StockReport report = MakeStockReport(simulator, relief, 0.001, read.units);
  const PathFigures& p = report.path;
  FUZZ_CHECK(std::isfinite(p.feed_length) && p.feed_length >= 0 && std::isfinite(p.rapid_length) &&
                 p.rapid_length >= 0,
             "lengths " + std::to_string(p.feed_length) + " " + std::to_string(p.rapid_length));
  FUZZ_CHECK(p.feed_seconds >= 0 && p.planned_seconds >= 0,
             "times " + std::to_string(p.feed_seconds) + " " + std::to_string(p.planned_seconds));
  FUZZ_CHECK(std::isfinite(report.deepest_gouge) && std::isfinite(report.most_left) &&
                 std::isfinite(report.mean_left),
             "figures not finite");
  std::string words = ReportText(report) + ReportJson(report);
  if (report.gouged_points > 0) {
    GougeCauses causes;
    causes.from_file = true;
    words += GougeMessage(report, causes);
  }
  for (const char* bad : {"inf", "nan", ":-"}) FUZZ_CHECK(words.find(bad) == std::string::npos, words);
  return 0;
}
