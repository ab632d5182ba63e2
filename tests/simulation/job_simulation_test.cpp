// The simulation of a job's own toolpath, as both front ends run it.

#include "simulation/job_simulation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <thread>

#include "fakes.h"
#include "heightmap/build_heightmap.h"
#include "model/field_values.h"
#include "model/message_catalogue.h"
#include "model/working_state.h"
#include "support/scratch_dir.h"

namespace tessary {
namespace {

// Asks to stop once it has had `reports` reports.
class StoppingProgress final : public Progress {
 public:
  explicit StoppingProgress(int reports) : left_(reports) {}
  void Report(long long, long long) override { --left_; }
  bool StopRequested() const override { return left_ <= 0; }

 private:
  int left_;
};

class JobSimulationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_.ImageWidth = state_.ImageHeight = 16;
    state_.ImageLoaded = true;
    state_.ColorMatrix.Resize(15, 15);
    for (int x = 0; x < 16; ++x)
      for (int y = 0; y < 16; ++y) {
        const auto level = static_cast<std::uint8_t>((x * 16 + y * 5) % 256);
        state_.ColorMatrix(x, y) = PixelRGB{level, level, level};
      }
    fields_.bound[kHorzCuts] = fields_.bound[kVertCuts] = "20";
    NoProgress none;
    ASSERT_EQ(BuildHeightmap(state_, fields_, messages_, none, &filtered_), BuildResult::kBuilt);
    job_.simulate = true;
  }
  WorkingState state_;
  FieldValues fields_;
  testing::RecordingMessages messages_;
  std::vector<float> filtered_;
  SimulationJob job_;
};

// A report as each pass is planned, never going back, and the last, the
// whole (as a progress bar needs it), once every pass is swept.
TEST_F(JobSimulationTest, ReportsEachPassAndStopsWhenAsked) {
  struct Counting final : Progress {
    long long reports = 0, begun = -1, total = 0;
    bool backwards = false;
    void Report(long long b, long long t) override {
      ++reports;
      backwards |= b < begun;
      begun = b;
      total = t;
    }
  } counting;
  JobSimulation whole;
  ASSERT_TRUE(whole.Run(state_, filtered_, fields_, job_, {}, false, messages_, &counting));
  EXPECT_GT(counting.total, 0);
  EXPECT_EQ(counting.reports, counting.total + 1);  // once a pass, and once at the end
  EXPECT_EQ(counting.begun, counting.total);
  EXPECT_FALSE(counting.backwards);
  EXPECT_EQ(whole.Report().points, 21 * 21);
  EXPECT_EQ(whole.Report().asked_resolution, job_.resolution);
  EXPECT_EQ(whole.Report().resolution, job_.resolution);
  const std::string finding = SimulationFinding(whole.Report());
  EXPECT_EQ(finding.rfind("Simulated: ", 0), 0u) << finding;

  StoppingProgress stopping(2);
  JobSimulation stopped;
  EXPECT_FALSE(stopped.Run(state_, filtered_, fields_, job_, {}, false, messages_, &stopping));
  EXPECT_EQ(messages_.shown.back(), kStoppedMessage.text);
}

// A stock too large to simulate is refused, and one that is so only for
// the cutter's reach beyond a tiny part says so.
TEST_F(JobSimulationTest, AStockTooLargeNamesTheCuttersReachWhenThatIsWhy) {
  fields_.bound[kPartWidth] = fields_.bound[kPartHeight] = "0.0001";
  NoProgress none;
  ASSERT_EQ(BuildHeightmap(state_, fields_, messages_, none, &filtered_), BuildResult::kBuilt);
  JobSimulation simulation;
  EXPECT_FALSE(simulation.Run(state_, filtered_, fields_, job_, {}, false, messages_, nullptr));
  EXPECT_EQ(
      messages_.shown.back(),
      "The stock is too large to simulate: it reaches the cutter's radius (0.0625, 12500 grid steps) "
      "beyond the part on every side, and even at 2 cells per grid step it would need more than 256 MiB: "
      "use fewer cuts, or a smaller cutter.");
  // A cutter within a few grid steps of the part's size fits.
  fields_.bound[kCutterDia] = "0.00002";
  EXPECT_TRUE(simulation.Run(state_, filtered_, fields_, job_, {}, false, messages_, nullptr));
}

// A run that ends early while a batch is swept in the background (here a
// file refused after more than a batch of moves) waits for that sweep
// before it returns: the progress the sweep asks may be gone the moment
// the run has returned, though the simulation is kept. Under
// AddressSanitizer, a use after free otherwise.
TEST_F(JobSimulationTest, ARunEndedEarlyLeavesNoSweepBehind) {
  testing::ScratchDir scratch;
  job_.check_path = scratch / "long.nc";
  {
    std::ofstream out(job_.check_path);
    out << "G90\nG0 Z0.1\nF15\n";
    for (int pass = 0; pass < 700; ++pass)
      for (int k = 0; k <= 400; ++k)
        out << "G1 X" << (pass % 2 ? 400 - k : k) * 0.0025 << " Y" << pass * 0.0014 << " Z-0.01\n";
    out << "G2 X0 Y0 I0.5\n";
  }
  auto progress = std::make_unique<StoppingProgress>(1 << 30);
  JobSimulation simulation;
  EXPECT_FALSE(simulation.Run(state_, filtered_, fields_, job_, {}, false, messages_, progress.get()));
  progress.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_NE(messages_.shown.back().find("cannot be simulated"), std::string::npos) << messages_.shown.back();
}

// A stop asked for from another thread, as the window's Stop button does,
// in the middle of a large job's sweep: the run ends soon after.
TEST_F(JobSimulationTest, AStopFromAnotherThreadEndsALargeRunSoon) {
  fields_.bound[kHorzCuts] = "1500";
  fields_.bound[kVertCuts] = "1000";
  NoProgress none;
  ASSERT_EQ(BuildHeightmap(state_, fields_, messages_, none, &filtered_), BuildResult::kBuilt);
  struct Flag final : Progress {
    void Report(long long, long long) override { reported = true; }
    bool StopRequested() const override { return stop.load(); }
    std::atomic<bool> stop{false}, reported{false};
  } flag;
  std::chrono::steady_clock::time_point asked;
  std::thread stopper([&] {
    while (!flag.reported.load()) std::this_thread::yield();  // into the passes
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    asked = std::chrono::steady_clock::now();
    flag.stop = true;
  });
  JobSimulation simulation;
  const bool ran = simulation.Run(state_, filtered_, fields_, job_, {}, false, messages_, &flag);
  const auto ended = std::chrono::steady_clock::now();
  stopper.join();
  EXPECT_FALSE(ran);
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(ended - asked).count();
  std::printf("stop latency in the simulation: %lld ms\n", ms);
  EXPECT_LT(ms, 1000);  // a tenth of a second on an idle machine; CI's machines are shared
}

TEST(SimulationFinding, SaysWhetherItGougedAndTheTime) {
  StockReport report;
  report.units = "inch";
  report.path.planned_seconds = 566;
  EXPECT_EQ(SimulationFinding(report), "Simulated: no gouge; 0:09:26 with acceleration");
  report.gouged_points = 12;
  report.deepest_gouge = 0.0042;
  EXPECT_EQ(SimulationFinding(report),
            "Simulated: gouges at 12 points, up to 0.0042 inch deep; 0:09:26 with acceleration");
  EXPECT_EQ(SimulationBrief(report), "Gouged 0.0042 \u00b7 0:09:26");
  // Rapids through the stock are named beside the gouges, or alone.
  report.path.rapid_cuts = 2;
  EXPECT_EQ(SimulationBrief(report), "Gouged 0.0042, rapids cut \u00b7 0:09:26");
  report.gouged_points = 0;
  EXPECT_EQ(SimulationFinding(report),
            "Simulated: no gouge; rapid moves cut the stock; 0:09:26 with acceleration");
  EXPECT_EQ(SimulationBrief(report), "Rapids cut the stock \u00b7 0:09:26");
  // Feed moves with no feed rate leave the time unknown.
  report.path.untimed_moves = 3;
  EXPECT_EQ(SimulationFinding(report),
            "Simulated: no gouge; rapid moves cut the stock; the time not known (no feed rate)");
  EXPECT_EQ(SimulationBrief(report), "Rapids cut the stock \u00b7 no feed rate");
}

// One of a kind reads "1 point", and a tiny share stays in plain decimals.
TEST(ReportText, CountsOneInTheSingularAndSmallSharesInDecimals) {
  StockReport report;
  report.units = "inch";
  report.tolerance = 0.001;
  report.points = 1002001;
  report.gouged_points = 1;
  report.gouged_share = 1.0 / 1002001;
  report.deepest_gouge = 0.001185;
  report.points_left = 1;
  report.path.feed_moves = 1;
  report.path.rapid_moves = 1;
  const std::string text = ReportText(report);
  for (const char* expected :
       {"at 1 of 1002001 grid points (0.0000998%)", "more than the tolerance at 1 point.", "Path: 1 feed move (",
        "), 1 rapid move ("})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
  EXPECT_EQ(GougeMessage(report, GougeCauses{}).find("The toolpath cuts up to 0.00119 below the relief at 1 point; "), 0u);
  // The resolution is told only when the memory limit took fewer cells
  // than were asked for.
  EXPECT_EQ(text.find("Stock:"), std::string::npos) << text;
  report.resolution = report.asked_resolution = 4;
  EXPECT_EQ(ReportText(report).find("Stock:"), std::string::npos);
  report.resolution = 3;
  report.asked_resolution = 16;
  EXPECT_NE(ReportText(report).find(
                "\nStock: 3 cells a grid step, not the 16 asked for: more would need over 256 MiB.\n"),
            std::string::npos)
      << ReportText(report);
  // Zig-zag's saving reads as a sentence like the others.
  report.zigzag_saves_seconds = 3851;
  EXPECT_NE(ReportText(report).find("\nZig-zag saves 1:04:11 against finishing one way.\n"),
            std::string::npos)
      << ReportText(report);
  report.zigzag_saves_seconds = -1;

  const struct {
    double share;
    const char* percent;
  } shares[] = {{0.137, "(13.7%)"}, {0.000248, "(0.0248%)"}, {1e-5, "(0.001%)"}, {3e-9, "(0.000000300%)"}, {1, "(100%)"}};
  for (const auto& c : shares) {
    report.gouged_points = 2;
    report.gouged_share = c.share;
    EXPECT_NE(ReportText(report).find(c.percent), std::string::npos) << c.share;
  }
}

// A file with a feed near nought, or a dwell of ages, takes longer than
// any clock here shows: the most it shows, marked, never a wrapped count.
TEST(ClockText, RoundsToTheSecondAndShowsNoMoreThanABillionHours) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {0, "0:00:00"},
      {-3, "0:00:00"},
      {566.4, "0:09:26"},
      {566.5, "0:09:27"},
      {3600e9 - 1, "999999999:59:59"},
      {3600e9, ">999999999:59:59"},
      {1e300, ">999999999:59:59"},
      {std::numeric_limits<double>::infinity(), ">999999999:59:59"},
      {std::numeric_limits<double>::quiet_NaN(), ">999999999:59:59"},
  };
  for (const auto& c : cases) EXPECT_EQ(ClockText(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace tessary
