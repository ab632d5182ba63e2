#include "heightmap/apply_filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fakes.h"
#include "heightmap/compensation.h"
#include "model/field_values.h"
#include "model/job_settings.h"
#include "model/message_catalogue.h"
#include "model/working_state.h"

namespace tessary {
namespace {

using testing::RecordingMessages;
using testing::RecordingProgress;

// The grid GenerateVertices builds for the default job: 50 x 50 cuts over
// the 1 x 1 part at the origin, every height `ratio`.
WorkingState DefaultGrid(float ratio) {
  WorkingState state;
  state.GridNX = state.GridNY = 50;
  const double step = 1.0 / 50;
  state.StepX = state.StepY = static_cast<float>(step);
  state.Vmap.Resize(50, 50);
  for (int i = 0; i <= 50; ++i)
    for (int j = 0; j <= 50; ++j)
      state.Vmap(i, j) = Vertex{static_cast<float>(i * step), static_cast<float>(j * step), ratio};
  return state;
}

FieldValues CompensationFields() {
  FieldValues fields;
  fields.cutter_comp = true;
  return fields;
}

struct Outcome {
  RecordingMessages messages;
  RecordingProgress progress;
};

Outcome Apply(WorkingState& state, const JobFields& fields) {
  Outcome run;
  ApplyFilters(state, fields, run.messages, run.progress);
  return run;
}

// Every read of the job controls, in order, and the height of vertex (0, 0)
// at the moment each filter box is read.
class ReadLog final : public JobFields {
 public:
  ReadLog(const FieldValues& values, const WorkingState& state) : values_(values), state_(state) {}
  std::string BoundText(int index) const override {
    log.push_back("bound " + std::to_string(index));
    return values_.BoundText(index);
  }
  void SetBoundText(int, const std::string&) override { log.push_back("write"); }
  bool ColorChecked(int index) const override {
    log.push_back("color " + std::to_string(index));
    return values_.ColorChecked(index);
  }
  bool FilterChecked(int index) const override {
    log.push_back("filter " + std::to_string(index));
    heights_seen.push_back(state_.Vmap(0, 0).z);
    return values_.FilterChecked(index);
  }
  bool DirChecked(int index) const override {
    log.push_back("dir " + std::to_string(index));
    return values_.DirChecked(index);
  }
  bool CutterCompChecked() const override {
    log.push_back("cutter comp");
    return values_.CutterCompChecked();
  }
  std::string PicName() const override { return values_.PicName(); }
  std::string OutFile() const override { return values_.OutFile(); }
  void SetSizeLabels(const std::string&, const std::string&) override { log.push_back("write"); }

  mutable std::vector<std::string> log;
  mutable std::vector<float> heights_seen;

 private:
  const FieldValues& values_;
  const WorkingState& state_;
};

TEST(ApplyFiltersTest, ReadsEachBoxWhenItsStepComesUp) {
  FieldValues values;
  values.filter[kHeightSquared] = values.filter[kInvertHeight] = true;
  WorkingState state = DefaultGrid(0.5f);
  ReadLog fields(values, state);
  Apply(state, fields);
  EXPECT_EQ(fields.log,
            (std::vector<std::string>{"filter 0", "filter 1", "filter 2", "filter 3", "cutter comp"}));
  EXPECT_EQ(fields.heights_seen, (std::vector<float>{0.5f, 0.25f, 0.75f, 0.75f}));

  values.cutter_comp = true;
  fields.log.clear();
  Apply(state, fields);
  EXPECT_EQ(fields.log, (std::vector<std::string>{"filter 0", "filter 1", "filter 2", "filter 3",
                                                  "cutter comp", "bound 12", "bound 5", "bound 6"}));
}

TEST(ApplyFiltersTest, AllFourFiltersReachEveryVertex) {
  FieldValues fields;
  fields.filter.fill(true);
  WorkingState state = DefaultGrid(0.5f);
  const Outcome run = Apply(state, fields);
  for (int i = 0; i <= 50; ++i)
    for (int j = 0; j <= 50; ++j) ASSERT_EQ(state.Vmap(i, j).z, 0.9306049f) << i << ", " << j;
  EXPECT_TRUE(run.messages.shown.empty());
  EXPECT_TRUE(run.progress.reports.empty());
  EXPECT_TRUE(state.VmapNorm.Empty());
}

TEST(ApplyFiltersTest, CompensationUntickedTouchesNothing) {
  FieldValues fields;
  fields.bound[kCutterDia] = "0";  // never read
  WorkingState state = DefaultGrid(0.3f);
  state.Vmap(10, 10).z = 1;
  state.StatusText = "unchanged";
  const Outcome run = Apply(state, fields);
  EXPECT_EQ(state.Vmap(11, 10).z, 0.3f);
  EXPECT_TRUE(run.messages.shown.empty());
  EXPECT_TRUE(run.progress.reports.empty());
  EXPECT_TRUE(state.VmapNorm.Empty());
  EXPECT_EQ(state.StatusText, "unchanged");
}

// Each refusal shows its one message and leaves the heights as the filters
// left them; no pass is begun.
TEST(ApplyFiltersTest, RefusedValuesSkipCompensationOnly) {
  const std::string radius(kRadiusMessage.text);
  const std::string small(kZRangeTooSmallMessage.text), large(kZRangeTooLargeMessage.text);
  struct Case {
    const char *cutter, *top, *bottom;
    std::string message;
  } cases[] = {
      {"0", "0", "-.1", radius},
      {"-1", "0", "-.1", radius},
      {"", "0", "-.1", radius},
      {"abc", "0", "-.1", radius},
      {"1e-50", "0", "-.1", radius},  // 0 in single precision
      {"1e999", "0", "-.1", "The number in \"Cutter Dia.:\" is too large."},
      {"1e39", "0", "-.1", "The number in \"Cutter Dia.:\" is too large."},  // beyond single precision
      {".0625", "1e999", "-.1", "The number in \"Z Stock Top:\" is too large."},
      {".0625", "0", "-1e999", "The number in \"Z Bottom:\" is too large."},
      {".0625", "0", "0", small},
      {".0625", "-.1", "-.1", small},
      {".0625", "1e-310", "0", small},  // no reciprocal
      {".0625", "1e308", "-1e308", large},
      {".0625", "4e38", "-1e38", large},  // 0.75 x R leaves single precision
  };
  for (const Case& c : cases) {
    FieldValues fields = CompensationFields();
    fields.filter[kInvertHeight] = true;
    fields.bound[kCutterDia] = c.cutter;
    fields.bound[kZStockTop] = c.top;
    fields.bound[kZBottom] = c.bottom;
    WorkingState state = DefaultGrid(0.25f);
    state.Vmap(25, 25).z = 0;  // raised to 1 by the filter; compensation would raise its neighbours
    const Outcome run = Apply(state, fields);
    EXPECT_EQ(run.messages.shown, std::vector<std::string>{c.message})
        << c.cutter << " " << c.top << " " << c.bottom;
    EXPECT_EQ(run.messages.severities, std::vector<Severity>{Severity::kWarning});  // the job goes on
    EXPECT_EQ(state.Vmap(25, 25).z, 1);
    EXPECT_EQ(state.Vmap(26, 25).z, 0.75f);
    EXPECT_EQ(state.Vmap(50, 50).z, 0.75f);
    EXPECT_TRUE(state.VmapNorm.Empty());
    EXPECT_TRUE(run.progress.reports.empty());
  }
}

// The compensated ratio of a vertex dx, dy steps from the one raised vertex
// of the default job; 0 out of reach.
double RaisedNeighbour(int dx, int dy) {
  static const std::map<std::pair<int, int>, double> ratios = {
      {{0, 0}, 1},        {{1, 0}, 0.967136}, {{2, 0}, 0.855234},
      {{3, 0}, 0.55},     {{1, 1}, 0.932337},  // 0.0283 away
      {{2, 1}, 0.811606},                      // 0.0447
      {{2, 2}, 0.640754},                      // 0.0566; (3, 1) at 0.0632 is out of reach
  };
  auto it = ratios.find({std::min(std::abs(dx), std::abs(dy)), std::max(std::abs(dx), std::abs(dy))});
  if (it == ratios.end())
    it = ratios.find({std::max(std::abs(dx), std::abs(dy)), std::min(std::abs(dx), std::abs(dy))});
  return it == ratios.end() ? 0 : it->second;
}

TEST(ApplyFiltersTest, SingleRaisedVertexAnywhereOnTheGrid) {
  for (auto [ri, rj] : {std::pair{25, 25}, {0, 0}, {50, 50}, {0, 25}, {50, 1}}) {
    WorkingState state = DefaultGrid(0);
    state.Vmap(ri, rj).z = 1;
    const Outcome run = Apply(state, CompensationFields());
    EXPECT_TRUE(run.messages.shown.empty());
    EXPECT_EQ(run.progress.reports.back(), std::make_pair(2601LL, 2601LL));
    for (int i = 0; i <= 50; ++i) {
      for (int j = 0; j <= 50; ++j) {
        const double expected = RaisedNeighbour(i - ri, j - rj);
        if (expected == 0)
          ASSERT_EQ(state.Vmap(i, j).z, 0) << "raised " << ri << ", " << rj << ": vertex " << i << ", " << j;
        else
          ASSERT_NEAR(state.Vmap(i, j).z, expected, 2e-6)
              << "raised " << ri << ", " << rj << ": vertex " << i << ", " << j;
      }
    }
    // VmapNorm keeps the compensated heights in length units.
    EXPECT_NEAR(state.VmapNorm(ri, rj).z, 0.1, 1e-8);
    EXPECT_EQ(state.VmapNorm(ri, rj).x, state.Vmap(ri, rj).x);
  }
}

TEST(ApplyFiltersTest, NegativeZRangeIsUsedWithItsSign) {
  // Z Stock Top below Z Bottom: ratio 1 is the lowest point in length units,
  // so the raised vertex is pulled down by the ring of zeros around it.
  FieldValues fields = CompensationFields();
  fields.bound[kZStockTop] = "-.1";
  fields.bound[kZBottom] = "0";
  WorkingState state = DefaultGrid(0);
  state.Vmap(25, 25).z = 1;
  Apply(state, fields);
  EXPECT_NEAR(state.Vmap(25, 25).z, 1 - 0.967136, 2e-6);
  EXPECT_EQ(state.Vmap(26, 25).z, 0);
  EXPECT_EQ(state.Vmap(0, 0).z, 0);
}

TEST(ApplyFiltersTest, FlatGridComesBackWithinOneUlp) {
  struct Range {
    const char *top, *bottom;
    bool exact;
  } ranges[] = {{"0", "-.1", false}, {"2.7", ".33", false}, {"-2.5", "0", false},
                {"1", "0", true},    {".25", "0", true},    {"-1e6", "0", false}};
  for (const Range& range : ranges) {
    for (float ratio : {0.3f, 0.7f, 1 / 3.0f, 0.1f, 0.99999f, 1.0f, 0.0f}) {
      FieldValues fields = CompensationFields();
      fields.bound[kZStockTop] = range.top;
      fields.bound[kZBottom] = range.bottom;
      WorkingState state = DefaultGrid(ratio);
      Apply(state, fields);
      // Corners and edges included: positions outside the grid never count,
      // even when R puts every height far below the void height.
      for (int i = 0; i <= 50; ++i) {
        for (int j = 0; j <= 50; ++j) {
          const float z = state.Vmap(i, j).z;
          if (range.exact)
            ASSERT_EQ(z, ratio) << range.top << " " << range.bottom << ": " << i << ", " << j;
          else
            ASSERT_TRUE(z == ratio || z == std::nextafter(ratio, 2.0f) || z == std::nextafter(ratio, -1.0f))
                << range.top << " " << range.bottom << ": " << ratio << " became " << z << " at " << i << ", "
                << j;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tessary
