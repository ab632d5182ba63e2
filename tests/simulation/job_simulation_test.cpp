// The simulation of a job's own toolpath, as both front ends run it.

#include "simulation/job_simulation.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "heightmap/build_heightmap.h"
#include "model/field_values.h"
#include "model/message_catalogue.h"
#include "model/working_state.h"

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

TEST_F(JobSimulationTest, ReportsEachPassAndStopsWhenAsked) {
  struct Counting final : Progress {
    long long reports = 0, total = 0;
    void Report(long long, long long t) override {
      ++reports;
      total = t;
    }
  } counting;
  JobSimulation whole;
  ASSERT_TRUE(whole.Run(state_, filtered_, fields_, job_, {}, false, messages_, &counting));
  EXPECT_EQ(counting.reports, counting.total);  // once a pass
  EXPECT_GT(counting.total, 0);
  EXPECT_EQ(whole.Report().points, 21 * 21);
  const std::string finding = SimulationFinding(whole.Report());
  EXPECT_EQ(finding.rfind("Simulated: ", 0), 0u) << finding;

  StoppingProgress stopping(2);
  JobSimulation stopped;
  EXPECT_FALSE(stopped.Run(state_, filtered_, fields_, job_, {}, false, messages_, &stopping));
  EXPECT_EQ(messages_.shown.back(), kStoppedMessage.text);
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
}

}  // namespace
}  // namespace tessary
