// A stop request ends compensation early and leaves the heights as the
// filters left them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fakes.h"
#include "heightmap/apply_filters.h"
#include "heightmap/build_heightmap.h"
#include "heightmap/compensation.h"
#include "model/field_values.h"
#include "model/job_settings.h"
#include "model/working_state.h"

namespace tessary {
namespace {

// Records every report and asks to stop once `stop_after` reports have come;
// checks that it is asked on the thread that reports.
class StoppingProgress final : public Progress {
 public:
  explicit StoppingProgress(std::size_t stop_after) : stop_after_(stop_after) {}
  void Report(long long begun, long long total) override { reports.emplace_back(begun, total); }
  bool StopRequested() const override {
    EXPECT_EQ(std::this_thread::get_id(), caller_);
    ++asked;
    return reports.size() >= stop_after_;
  }
  std::vector<std::pair<long long, long long>> reports;
  mutable int asked = 0;

 private:
  std::size_t stop_after_;
  std::thread::id caller_ = std::this_thread::get_id();
};

std::vector<std::uint32_t> HeightBits(const Grid<Vertex>& grid) {
  std::vector<std::uint32_t> bits(grid.Size());
  for (std::size_t k = 0; k < grid.Size(); ++k) std::memcpy(&bits[k], &grid.Data()[k].z, sizeof bits[k]);
  return bits;
}

// cuts x cuts over the unit square, a smooth relief in length units, with
// VmapNorm a copy whose heights are NaN, so that written columns show.
WorkingState LargeGrid(int cuts) {
  WorkingState state;
  state.GridNX = state.GridNY = cuts;
  const double step = 1.0 / cuts;
  state.StepX = state.StepY = static_cast<float>(step);
  state.Vmap.Resize(cuts, cuts);
  for (int i = 0; i <= cuts; ++i)
    for (int j = 0; j <= cuts; ++j)
      state.Vmap(i, j) = Vertex{static_cast<float>(i * step), static_cast<float>(j * step),
                                static_cast<float>(0.05 + 0.04 * std::sin(9.0 * i * step + 7.0 * j * step))};
  state.VmapNorm = state.Vmap;
  for (int i = 0; i <= cuts; ++i)
    for (int j = 0; j <= cuts; ++j) state.VmapNorm(i, j).z = std::nanf("");
  return state;
}

int ColumnsWritten(const WorkingState& state) {
  int written = 0;
  for (int i = 0; i <= state.Vmap.MaxI(); ++i) written += !std::isnan(state.VmapNorm(i, 0).z);
  return written;
}

TEST(CompensationStopTest, PassStopsAfterTheReportThatAsked) {
  const int cuts = 1000;
  const long long total = (cuts + 1LL) * (cuts + 1);
  // The first report comes before any work: nothing is computed, whatever
  // the threads.
  for (unsigned threads : {1u, 4u}) {
    WorkingState state = LargeGrid(cuts);
    const std::vector<std::uint32_t> vmap_before = HeightBits(state.Vmap);
    StoppingProgress progress(1);
    CompensationPass pass(state, Cutter::Ball(32.0f / cuts), {threads});
    EXPECT_FALSE(pass.Run(state, progress)) << threads;
    EXPECT_EQ(progress.reports, (std::vector<std::pair<long long, long long>>{{cuts + 1, total}}));
    EXPECT_EQ(progress.asked, 1);
    EXPECT_EQ(HeightBits(state.Vmap), vmap_before);
    EXPECT_EQ(ColumnsWritten(state), 0) << threads;
  }

  // Later, every thread leaves off after the column in hand; the results
  // written are the finished ones.
  WorkingState state = LargeGrid(cuts);
  const std::vector<std::uint32_t> vmap_before = HeightBits(state.Vmap);
  StoppingProgress progress(2);
  CompensationPass pass(state, Cutter::Ball(64.0f / cuts), {4});
  EXPECT_FALSE(pass.Run(state, progress));
  ASSERT_EQ(progress.reports.size(), 2u);
  EXPECT_LT(progress.reports[1].first, total);
  EXPECT_EQ(HeightBits(state.Vmap), vmap_before);
  const int written = ColumnsWritten(state);
  EXPECT_GT(written, 0);
  EXPECT_LT(written, cuts + 1);
  for (int i = 0; i <= cuts; ++i) {
    if (std::isnan(state.VmapNorm(i, 0).z)) continue;
    for (int j : {0, cuts / 2, cuts})
      ASSERT_EQ(state.VmapNorm(i, j).z, CompensateVertex(state, i, j, Cutter::Ball(64.0f / cuts))) << i;
  }

  // A progress that never asks to stop sees the pass to the end.
  WorkingState small = LargeGrid(60);
  StoppingProgress never(~std::size_t{0});
  EXPECT_TRUE(CompensateGrid(small, Cutter::Ball(0.1f), never, {3}));
  EXPECT_EQ(never.reports.back(), std::make_pair(61LL * 61, 61LL * 61));
  EXPECT_EQ(ColumnsWritten(small), 61);
}

// A loaded picture with varied colours.
WorkingState Picture() {
  WorkingState state;
  state.ImageWidth = 120;
  state.ImageHeight = 90;
  state.ImageLoaded = true;
  state.ColorMatrix.Resize(119, 89);
  for (int x = 0; x < 120; ++x)
    for (int y = 0; y < 90; ++y)
      state.ColorMatrix(x, y) = PixelRGB{static_cast<std::uint8_t>(x * 7 + y * 3),
                                         static_cast<std::uint8_t>(x * y), static_cast<std::uint8_t>(y * 11)};
  return state;
}

TEST(CompensationStopTest, StoppedJobKeepsTheFilteredHeightsAndSaysSoOnce) {
  FieldValues fields;
  fields.filter[kHeightRooted] = true;
  fields.bound[kHorzCuts] = fields.bound[kVertCuts] = "900";
  fields.bound[kZBottom] = "-.3";  // no power of two: the way there and back would move heights
  const auto built = [&](bool comp, Progress& progress, testing::RecordingMessages& messages,
                         WorkingState& state) {
    FieldValues job = fields;
    job.cutter_comp = comp;
    return BuildHeightmap(state, job, messages, progress);
  };

  WorkingState filtered = Picture();
  testing::RecordingMessages quiet;
  NoProgress no_progress;
  ASSERT_EQ(built(false, no_progress, quiet, filtered), BuildResult::kBuilt);
  EXPECT_TRUE(quiet.shown.empty());

  WorkingState state = Picture();
  testing::RecordingMessages messages;
  StoppingProgress stop(1);
  EXPECT_EQ(built(true, stop, messages, state), BuildResult::kStopped);
  EXPECT_EQ(messages.shown, std::vector<std::string>{kStoppedMessage});
  EXPECT_EQ(stop.reports.size(), 1u);
  EXPECT_EQ(HeightBits(state.Vmap), HeightBits(filtered.Vmap));
  EXPECT_TRUE(state.VmapNorm.Empty());

  // ApplyFilters alone says that it stopped, and shows nothing of its own.
  WorkingState again = Picture();
  ASSERT_EQ(built(false, no_progress, quiet, again), BuildResult::kBuilt);
  FieldValues comp_only;
  comp_only.cutter_comp = true;
  comp_only.bound[kZBottom] = "-.3";
  testing::RecordingMessages none;
  StoppingProgress stop_again(1);
  EXPECT_FALSE(ApplyFilters(again, comp_only, none, stop_again));
  EXPECT_TRUE(none.shown.empty());
  EXPECT_EQ(HeightBits(again.Vmap), HeightBits(filtered.Vmap));

  // A progress that throws leaves them as well.
  struct Throwing final : public Progress {
    void Report(long long, long long) override { throw std::runtime_error("window closed"); }
  } throwing;
  EXPECT_THROW(ApplyFilters(again, comp_only, none, throwing), std::runtime_error);
  EXPECT_EQ(HeightBits(again.Vmap), HeightBits(filtered.Vmap));
  EXPECT_TRUE(again.VmapNorm.Empty());
}

TEST(CompensationStopTest, BuildResultOfEachRoad) {
  const std::string no_picture = "You must load an image before any operations can be done!";
  struct Case {
    bool picture;
    const char* cuts;
    std::size_t stop_after;
    BuildResult result;
    const std::string* message;  // the one message shown, null for none
  } cases[] = {
      {true, "50", ~std::size_t{0}, BuildResult::kBuilt, nullptr},
      {false, "50", 1, BuildResult::kRefused, &no_picture},
      {true, "50", 1, BuildResult::kStopped, nullptr},
  };
  const std::string stopped = kStoppedMessage;
  for (const Case& c : cases) {
    WorkingState state = c.picture ? Picture() : WorkingState{};
    FieldValues fields;
    fields.cutter_comp = true;
    fields.bound[kHorzCuts] = c.cuts;
    testing::RecordingMessages messages;
    StoppingProgress progress(c.stop_after);
    EXPECT_EQ(BuildHeightmap(state, fields, messages, progress), c.result) << c.picture << " " << c.cuts;
    const std::string* message = c.result == BuildResult::kStopped ? &stopped : c.message;
    EXPECT_EQ(messages.shown, message ? std::vector<std::string>{*message} : std::vector<std::string>{});
    if (c.result == BuildResult::kBuilt) {
      EXPECT_EQ(progress.reports.back(), std::make_pair(2601LL, 2601LL));
    }
  }
  // GenerateVertices refusing the job is a refusal too, in its own words.
  WorkingState state = Picture();
  FieldValues fields;
  fields.cutter_comp = true;
  fields.bound[kHorzCuts] = "0";
  testing::RecordingMessages messages;
  StoppingProgress progress(1);
  EXPECT_EQ(BuildHeightmap(state, fields, messages, progress), BuildResult::kRefused);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_NE(messages.shown[0], stopped);
  EXPECT_EQ(progress.asked, 0);
}

}  // namespace
}  // namespace tessary
