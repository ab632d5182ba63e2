// tessary-batch --job FILE: the job file first, each other option over it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "batch/batch_options.h"
#include "model/field_table.h"
#include "model/job_file.h"

namespace tessary {
namespace {

// Checks how a job file and command-line options combine, calling the option parser directly
// instead of running the program. Each test builds its settings in memory, turns them into job
// file text and hands that to Parse with the extra options. Parse writes the text to one path per
// process, which TearDown removes, and returns the parsed options for comparison.
class BatchJobFile : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ =
        (std::filesystem::temp_directory_path() / ("batch_job_" + std::to_string(::getpid()) + ".tessary"))
            .string();
  }
  void TearDown() override { std::filesystem::remove(path_); }
  // The prepends run backwards, so the list ends up as tessary-batch, --job, the path, then the
  // test's options. The temporary stream closes at the end of its statement, which puts the whole
  // text on disk before parsing starts.
  BatchOptions Parse(const std::string& text, QStringList args) {
    std::ofstream(path_, std::ios::binary) << text;
    args.prepend(QString::fromStdString(path_));
    args.prepend("--job");
    args.prepend("tessary-batch");
    return ParseBatchOptions(args);
  }
  std::string path_;
};

TEST_F(BatchJobFile, TheFileSetsTheJobAndOtherOptionsOverrideIt) {
  FieldValues saved;
  saved.pic_name = "sunset.jpg";
  saved.out_file = "sunset.nc";
  // Bounds are kept as text, so "1500" and ".02" must come back exactly as written, not as
  // reformatted numbers.
  saved.bound[kHorzCuts] = "1500";
  saved.bound[kMaxDip] = ".02";
  saved.dir[kCutLeft] = true;
  saved.cutter_comp = true;
  BatchOptions o = Parse(JobFileText(saved), {});
  ASSERT_EQ(o.outcome, BatchOptions::kRun) << o.err_text;
  // Names without a folder are the job file's folder's.
  const std::string folder = std::filesystem::path(path_).parent_path().string();
  EXPECT_EQ(o.job.fields.pic_name, folder + "/sunset.jpg");
  EXPECT_EQ(o.job.fields.out_file, folder + "/sunset.nc");
  EXPECT_EQ(o.job.fields.bound[kHorzCuts], "1500");
  EXPECT_TRUE(o.job.fields.dir[kCutLeft] && o.job.fields.cutter_comp);

  o = Parse(JobFileText(saved),
            {"--out", "other.nc", "--horz-cuts", "60", "--no-cut-up", "--image", "b.bmp"});
  ASSERT_EQ(o.outcome, BatchOptions::kRun) << o.err_text;
  // Unlike the names in the job file, a name given as an option is kept as typed, with no folder
  // put in front.
  EXPECT_EQ(o.job.fields.pic_name, "b.bmp");
  EXPECT_EQ(o.job.fields.out_file, "other.nc");
  EXPECT_EQ(o.job.fields.bound[kHorzCuts], "60");
  // --horz-cuts replaces one bound; this one, not named on the command line, keeps the file's
  // value.
  EXPECT_EQ(o.job.fields.bound[kMaxDip], ".02");
  EXPECT_FALSE(o.job.fields.dir[kCutUp]);
  EXPECT_TRUE(o.job.fields.dir[kCutLeft]);
}

TEST_F(BatchJobFile, TheFilesCutterIsTheJobsUnlessToolSaysOtherwise) {
  FieldValues saved;
  saved.pic_name = "sunset.jpg";
  // The two flags are precise heights off and area sampling on, as the checks below read them
  // back.
  const JobCutter flat{ToolSetting{ToolSetting::Shape::kFlat, 0.25}, false, true, {}, {}};
  BatchOptions o = Parse(JobFileText(saved, flat), {});
  ASSERT_EQ(o.outcome, BatchOptions::kRun) << o.err_text;
  EXPECT_EQ(o.job.tool, flat.tool);
  EXPECT_FALSE(o.job.precise_heights);
  EXPECT_TRUE(o.job.area_sampling);

  o = Parse(JobFileText(saved, flat), {"--tool", "ball:0.125", "--precise-heights"});
  ASSERT_EQ(o.outcome, BatchOptions::kRun) << o.err_text;
  EXPECT_EQ(ToolSettingText(o.job.tool), "ball:0.125");
  EXPECT_TRUE(o.job.precise_heights && o.job.area_sampling);
  // The number after ball: is a diameter, so 0.125 gives a radius of 0.0625.
  EXPECT_EQ(o.job.simulation.ball_radius, 0.0625);

  // The simulation sweeps the file's shape, as it does --tool's.
  o = Parse(JobFileText(saved, flat), {"--simulate"});
  ASSERT_EQ(o.outcome, BatchOptions::kRun) << o.err_text;
  EXPECT_EQ(o.job.simulation.tool, flat.tool);
}

// The file's roughing and zig-zag are the job's; each option given
// overrides its setting, and the roughing options need no --rough when the
// file roughs.
TEST_F(BatchJobFile, TheFilesRoughingIsTheJobsEachOptionOverridingIt) {
  FieldValues saved;
  saved.pic_name = "sunset.jpg";
  // Roughing needs an output that names a file, so the job has to carry one for the cases without
  // --out.
  saved.out_file = path_ + ".nc";
  JobCutter job;
  job.roughing = RoughingJob{true, true, ToolSetting{ToolSetting::Shape::kFlat, 0.25}, 0.05, 0.5, 0.02};
  BatchOptions o = Parse(JobFileText(saved, job), {});
  ASSERT_EQ(o.outcome, BatchOptions::kRun) << o.err_text;
  EXPECT_EQ(o.job.roughing, job.roughing);

  o = Parse(JobFileText(saved, job),
            {"--step-down", "0.1", "--stepover", "0.25", "--rough-tool", "bull:0.5:0.1"});
  ASSERT_EQ(o.outcome, BatchOptions::kRun) << o.err_text;
  EXPECT_EQ(o.job.roughing.step_down, 0.1);
  EXPECT_EQ(o.job.roughing.stepover, 0.25);
  EXPECT_EQ(ToolSettingText(*o.job.roughing.tool), "bull:0.5:0.1");
  // No option here touches the allowance, so the file's 0.02 must survive the three overrides
  // around it.
  EXPECT_EQ(o.job.roughing.allowance, 0.02);
  EXPECT_TRUE(o.job.roughing.zigzag && o.job.roughing.rough);

  o = Parse(JobFileText(saved, job), {"--no-zigzag", "--no-rough"});
  ASSERT_EQ(o.outcome, BatchOptions::kRun) << o.err_text;
  EXPECT_FALSE(o.job.roughing.zigzag || o.job.roughing.rough);
  // Once --no-rough turns the file's roughing off, a roughing option has nothing to apply to and
  // is refused.
  o = Parse(JobFileText(saved, job), {"--no-rough", "--step-down", "0.1"});
  EXPECT_NE(o.err_text.find("--step-down needs --rough"), std::string::npos) << o.err_text;
  o = Parse(JobFileText(saved, job), {"--rough", "--no-rough"});
  EXPECT_NE(o.err_text.find("--rough and --no-rough cannot both be given"), std::string::npos) << o.err_text;

  // The file's own roughing is enough to bring this rule in: no --rough is given, yet an --out of
  // "-" is refused because it names no file.
  o = Parse(JobFileText(saved, job), {"--out", "-"});
  EXPECT_EQ(o.exit_code, kExitUsage);
  EXPECT_NE(o.err_text.find("--rough needs --out naming a file"), std::string::npos) << o.err_text;
}

// A job copied with its picture to another machine: the picture beside the
// job file is taken, and a note says so, unless --image replaces it.
TEST_F(BatchJobFile, APictureNotWhereTheJobSaysIsTakenFromBesideIt) {
  const std::string beside = std::filesystem::path(path_).replace_extension(".jpg").string();
  // The content is not a real picture; parsing settles the path without decoding the image.
  std::ofstream(beside) << "a picture";
  FieldValues saved;
  // The folder does not exist, but the last part of the path equals the name of the file beside
  // the job, which is what lets it be found there.
  saved.pic_name =
      "/gone-" + std::to_string(::getpid()) + "/" + std::filesystem::path(beside).filename().string();
  BatchOptions o = Parse(JobFileText(saved), {});
  EXPECT_EQ(o.job.fields.pic_name, beside);
  EXPECT_EQ(o.job.notes, std::vector<std::string>{
                             "Note: The job's picture \"" + saved.pic_name +
                             "\" is not there; it is taken from beside the job file: \"" + beside + "\"."});
  o = Parse(JobFileText(saved), {"--image", "b.bmp"});
  EXPECT_EQ(o.job.fields.pic_name, "b.bmp");
  EXPECT_TRUE(o.job.notes.empty());
  // TearDown removes just the job file, so this one has to be removed here.
  std::filesystem::remove(beside);
}

TEST_F(BatchJobFile, ADamagedFileIsRefusedWithItsName) {
  // The valid --image does not rescue the job: the unsupported version refuses the whole file, and
  // the message gives the line and entry.
  const BatchOptions o = Parse("[tessary-job]\nversion = 9\n", {"--image", "a.bmp"});
  EXPECT_EQ(o.outcome, BatchOptions::kExit);
  EXPECT_EQ(o.exit_code, kExitRefused);
  EXPECT_NE(o.err_text.find("The job file \"" + path_ + "\" cannot be opened: line 2, entry \"version\""),
            std::string::npos)
      << o.err_text;

  // This file is accepted, but neither it nor the options name a picture, so the result is a usage
  // error rather than a refusal.
  const BatchOptions no_picture = Parse("[tessary-job]\nversion = 1\n", {});
  EXPECT_EQ(no_picture.exit_code, kExitUsage);
  EXPECT_NE(no_picture.err_text.find("the job file names no picture"), std::string::npos);
}

}  // namespace
}  // namespace tessary
