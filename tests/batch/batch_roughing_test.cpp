// --zigzag and --rough through tessary-batch: the options, and the
// simulation's proof on every golden job.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../golden/golden_case.h"
#include "batch/batch_options.h"
#include "model/field_table.h"
#include "model/job_file.h"
#include "support/read_file.h"
#include "support/run_batch.h"
#include "support/scratch_dir.h"

namespace tessary {
namespace {

using testing::ReadFile;
using testing::RunBatch;
using testing::ScratchDir;

QJsonObject Json(const std::string& path) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(path))).object();
}

BatchOptions Parse(std::vector<QString> extra) {
  QStringList arguments{"tessary-batch", "--image", "in.bmp", "--out", "out.nc"};
  for (const QString& a : extra) arguments << a;
  return ParseBatchOptions(arguments);
}

TEST(BatchRoughingOptions, DefaultsAndValues) {
  const BatchOptions plain = Parse({});
  EXPECT_FALSE(plain.job.roughing.zigzag);
  EXPECT_FALSE(plain.job.roughing.rough);
  const BatchOptions o = Parse({"--zigzag", "--rough", "--rough-tool", "flat:0.25", "--step-down", "0.05",
                                "--stepover", "0.5", "--stock-allowance", "0"});
  ASSERT_EQ(o.outcome, BatchOptions::kRun) << o.err_text;
  EXPECT_TRUE(o.job.roughing.zigzag);
  EXPECT_TRUE(o.job.roughing.rough);
  ASSERT_TRUE(o.job.roughing.tool);
  EXPECT_EQ(o.job.roughing.tool->diameter, 0.25);
  EXPECT_EQ(o.job.roughing.step_down, 0.05);
  EXPECT_EQ(o.job.roughing.stepover, 0.5);
  EXPECT_EQ(o.job.roughing.allowance, 0.0);
  const BatchOptions defaults = Parse({"--rough"});
  EXPECT_FALSE(defaults.job.roughing.tool);
  EXPECT_FALSE(defaults.job.roughing.step_down);
  EXPECT_EQ(defaults.job.roughing.stepover, 0.4);
  EXPECT_FALSE(defaults.job.roughing.allowance);
}

// A job file's own toolpath can be checked: the check writes nothing, so
// the files the job would post are no clash. Its roughing toolpath is
// checked with the roughing tool, and said so.
TEST(BatchRoughingOptions, TheJobsOwnRoughingToolpathIsCheckedWithTheRoughingTool) {
  ScratchDir dir;
  FieldValues fields;
  fields.pic_name = dir / "in.bmp";
  fields.out_file = dir / "part.nc";
  fields.bound[kCutterDia] = "0.25";
  JobCutter cutter;
  cutter.tool.shape = ToolSetting::Shape::kBall;
  cutter.roughing.rough = true;
  const std::string job = dir / "part.tessary";
  testing::WriteFile(job, JobFileText(fields, cutter));
  auto parse = [&](const std::string& check) {
    return ParseBatchOptions(
        {"tessary-batch", "--job", QString::fromStdString(job), "--check", QString::fromStdString(check)});
  };
  const BatchOptions own = parse(dir / "part.nc");
  ASSERT_EQ(own.outcome, BatchOptions::kRun) << own.err_text;
  EXPECT_FALSE(own.job.checks_roughing);
  EXPECT_EQ(own.job.simulation.tool, cutter.tool);

  const BatchOptions rough = parse(dir / "part-rough.nc");
  ASSERT_EQ(rough.outcome, BatchOptions::kRun) << rough.err_text;
  EXPECT_TRUE(rough.job.checks_roughing);
  EXPECT_EQ(rough.job.simulation.tool.shape, ToolSetting::Shape::kFlat);
  EXPECT_EQ(rough.job.simulation.tool.diameter, 0.5);  // the finishing ball's, Cutter Dia. its radius

  cutter.roughing.tool = ToolSetting{ToolSetting::Shape::kBall, 0.375};
  testing::WriteFile(job, JobFileText(fields, cutter));
  const BatchOptions ball = parse(dir / "part-rough.nc");
  ASSERT_EQ(ball.outcome, BatchOptions::kRun) << ball.err_text;
  EXPECT_EQ(ball.job.simulation.tool, *cutter.roughing.tool);
  EXPECT_EQ(ball.job.simulation.ball_radius, 0.1875);
}

TEST(BatchRoughingOptions, UsageErrorsNameWhatIsValid) {
  const struct {
    std::vector<QString> arguments;
    const char* error;
  } cases[] = {
      {{"--step-down", "0.1"}, "--step-down needs --rough"},
      {{"--rough", "--step-down", "0"}, "--step-down needs a length more than 0, not '0'"},
      {{"--rough", "--stepover", "1.5"}, "--stepover needs a share more than 0 and at most 1, not '1.5'"},
      {{"--rough", "--stock-allowance", "-1"}, "--stock-allowance needs a length of 0 or more, not '-1'"},
      {{"--rough", "--rough-tool", "drill"}, "--rough-tool: "},
      {{"--rough", "--rough-tool", "ball"}, "--rough-tool needs the tool's own diameter"},
      {{"--rough", "--out", "-"}, "--rough needs --out naming a file"},
      {{"--rough", "--out", "/dev/null"}, "--rough needs --out naming a regular file"},
      {{"--rough", "--heights", "out-rough.nc"}, "name the same file"},
      {{"--rough", "--render", "out-rough.nc.cdl"},
       "--render and the roughing line file of --out name the same file"},
  };
  for (const auto& c : cases) {
    const BatchOptions o = Parse(c.arguments);
    SCOPED_TRACE(c.error);
    EXPECT_EQ(o.outcome, BatchOptions::kExit);
    EXPECT_EQ(o.exit_code, kExitUsage);
    EXPECT_NE(o.err_text.find(c.error), std::string::npos) << o.err_text;
  }
  const BatchOptions help = ParseBatchOptions({"tessary-batch", "--help"});
  for (const char* option :
       {"--zigzag", "--rough ", "--rough-tool", "--step-down", "--stepover", "--stock-allowance"})
    EXPECT_NE(help.out_text.find(option), std::string::npos) << option;
  EXPECT_NE(help.out_text.find("Default 0.4"), std::string::npos);
}

// The finishing cutter's diameter in a golden job: twice "Cutter Dia.".
std::string BallOfTheJob(const std::vector<std::string>& arguments) {
  double radius = 0.0625;
  for (std::size_t k = 0; k + 1 < arguments.size(); ++k)
    if (arguments[k] == "--cutter-dia") radius = std::stod(arguments[k + 1]);
  return "ball:" + std::to_string(2 * radius);
}

class GoldenWithSimulation : public ::testing::TestWithParam<std::string> {
 protected:
  // The job's report with these options added.
  QJsonObject Report(std::vector<std::string> extra) {
    std::vector<std::string> arguments =
        testing::GoldenArguments(GetParam(), scratch_ / "out.nc", scratch_ / "heights.csv");
    // The job's own --zigzag and --rough are left to the options asked for.
    arguments.erase(std::remove(arguments.begin(), arguments.end(), "--zigzag"), arguments.end());
    extra.insert(extra.end(), {"--report", scratch_ / "report.json"});
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const testing::BatchResult run = RunBatch(arguments, scratch_.path());
    EXPECT_TRUE(run.exit_code == 0 || run.exit_code == 3) << run.err;
    return Json(scratch_ / "report.json");
  }
  std::vector<std::string> Arguments() {
    return testing::GoldenArguments(GetParam(), scratch_ / "out.nc", scratch_ / "heights.csv");
  }
  ScratchDir scratch_;
};

// The links between passes gouge nowhere: the zig-zag job gouges at
// exactly the points, and no deeper, than the same job without it, and it
// saves time. (Max Dip, Max Rise and the simplification hold a pass back
// by the way it runs, so they are let go: the passes then cut the same
// segments whichever way they run, and only the links differ.)
TEST_P(GoldenWithSimulation, ZigZagLinksAddNoGougeAndSaveTime) {
  const std::vector<std::string> free = {"--max-dip", "1000", "--max-rise", "1000", "--tolerance", "0"};
  std::vector<std::string> zig = free;
  zig.push_back("--zigzag");
  const QJsonObject plain = Report(free);
  const QJsonObject zigzag = Report(zig);
  EXPECT_EQ(zigzag["gouged_points"].toInt(), plain["gouged_points"].toInt());
  EXPECT_NEAR(zigzag["deepest_gouge"].toDouble(), plain["deepest_gouge"].toDouble(), 1e-9);
  EXPECT_EQ(zigzag["rapid_cuts"].toInt(), 0);
  EXPECT_FALSE(plain.contains("zigzag_saves"));
  ASSERT_TRUE(zigzag.contains("zigzag_saves_seconds"));
  EXPECT_NEAR(zigzag["zigzag_saves_seconds"].toDouble(),
              plain["time_planned_seconds"].toDouble() - zigzag["time_planned_seconds"].toDouble(), 1e-6);
  EXPECT_GT(zigzag["zigzag_saves_seconds"].toDouble(), 0);
}

// Roughing, with a ball or the default flat end mill (each swept by its
// own shape), never cuts below the relief plus the allowance (or the stock
// top, where the relief comes closer to it than that) on any golden job.
TEST_P(GoldenWithSimulation, RoughingNeverGougesAndLightensTheFinishingCut) {
  const std::string ball = BallOfTheJob(Arguments());
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{"--rough", "--rough-tool", ball}, std::vector<std::string>{"--rough"}}) {
    SCOPED_TRACE(extra.size() == 1 ? "flat" : ball);
    const QJsonObject rough = Report(extra);
    ASSERT_TRUE(rough.contains("roughing_below_relief_points"));
    EXPECT_EQ(rough["roughing_below_relief_points"].toInt(), 0)
        << rough["roughing_deepest_below_relief"].toDouble();
    EXPECT_EQ(rough["roughing_gouged_points"].toInt(), 0) << rough["roughing_deepest_gouge"].toDouble();
    EXPECT_GT(rough["roughing_layers"].toInt(), 0);
    EXPECT_GT(rough["roughing_time_planned_seconds"].toDouble(), 0);
    EXPECT_TRUE(std::filesystem::exists(scratch_ / "out-rough.nc"));
    EXPECT_GE(rough["most_material_met"].toDouble(), 0);
  }
}

// The finishing toolpath is simulated from the stock roughing leaves: over
// a level relief a flat end mill leaves the allowance and nothing else, so
// that is all the finishing ball meets, where the whole stock above the
// relief would be five times as much.
TEST(BatchRoughing, FinishingMeetsWhatRoughingLeft) {
  ScratchDir dir;
  QImage picture(40, 40, QImage::Format_RGB888);
  picture.fill(QColor(128, 128, 128));
  ASSERT_TRUE(picture.save(QString::fromStdString(dir / "level.bmp")));
  const testing::BatchResult run =
      RunBatch({"--image", dir / "level.bmp", "--out", dir / "level.nc", "--horz-cuts", "10", "--vert-cuts", "40",
                "--cutter-dia", ".01", "--rough", "--rough-tool", "flat:0.25", "--stock-allowance", "0.01", "--report", dir / "report.json"},
               dir.path());
  ASSERT_TRUE(run.exit_code == 0 || run.exit_code == 3) << run.err;
  const QJsonObject report = Json(dir / "report.json");
  EXPECT_EQ(report["roughing_gouged_points"].toInt(), 0);
  EXPECT_NEAR(report["most_material_met"].toDouble(), 0.01, 2e-4);
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenWithSimulation, ::testing::ValuesIn(testing::GoldenCaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return testing::GoldenTestName(info.param);
                         });

}  // namespace
}  // namespace tessary
