#include "batch/batch_options.h"

#include <gtest/gtest.h>

#include "model/field_table.h"
#include "model/job_settings.h"

namespace tessary {
namespace {

BatchOptions Parse(QStringList args) {
  args.prepend("tessary-batch");
  return ParseBatchOptions(args);
}

TEST(BatchOptions, FieldTextsAreTakenAsTyped) {
  BatchOptions o = Parse({"--image", "a.bmp", "--z-bottom", "-.25", "--max-dip=.02", "--width", " 1 0",
                          "--horz-cuts", "&H20", "--out", "x.nc"});
  ASSERT_EQ(o.outcome, BatchOptions::kRun) << o.err_text;
  EXPECT_EQ(o.job.fields.pic_name, "a.bmp");
  EXPECT_EQ(o.job.fields.out_file, "x.nc");
  EXPECT_EQ(o.job.fields.bound[kZBottom], "-.25");
  EXPECT_EQ(o.job.fields.bound[kMaxDip], ".02");
  EXPECT_EQ(o.job.fields.bound[kPartWidth], " 1 0");
  EXPECT_EQ(o.job.fields.bound[kHorzCuts], "&H20");
  EXPECT_EQ(o.job.fields.bound[kCutterDia], ".0625");  // the window's default
}

TEST(BatchOptions, FlagsTickTheirBoxes) {
  BatchOptions o = Parse({"--image", "a", "--invert-green", "--ignore-blue", "--no-cut-up", "--cut-down",
                          "--cut-right", "--height-squared", "--height-rooted", "--cutter-comp"});
  ASSERT_EQ(o.outcome, BatchOptions::kRun) << o.err_text;
  const FieldValues& f = o.job.fields;
  EXPECT_TRUE(f.color[kInvertGreen] && f.color[kIgnoreBlue]);
  EXPECT_FALSE(f.color[kInvertRed] || f.color[kInvertBlue] || f.color[kIgnoreRed] || f.color[kIgnoreGreen]);
  EXPECT_EQ(f.dir, (std::array<bool, 4>{false, true, false, true}));
  EXPECT_EQ(f.filter, (std::array<bool, 4>{true, false, false, true}));
  EXPECT_TRUE(f.cutter_comp);
  EXPECT_TRUE(Parse({"--image", "a", "--no-cut-up", "--cut-up"}).job.fields.dir[kCutUp]);
}

// Every option of the field table reaches the job as ApplyFieldOption sets
// it; a text field given twice keeps its last text.
TEST(BatchOptions, FieldOptionsComeFromTheTable) {
  for (const FieldEntry& entry : kFieldTable) {
    for (std::string_view option : {entry.option, entry.untick_option}) {
      if (option.empty()) continue;
      const std::string value = entry.group == FieldGroup::kBound ? "3x" : "";
      QStringList args{"--image", "a", "--" + QString::fromUtf8(option.data(), option.size())};
      if (!value.empty()) args << QString::fromStdString(value);
      BatchOptions o = Parse(args);
      ASSERT_EQ(o.outcome, BatchOptions::kRun) << o.err_text;
      FieldValues expected;
      ASSERT_TRUE(ApplyFieldOption(expected, option, value));
      const FieldValues& got = o.job.fields;
      EXPECT_EQ(got.bound, expected.bound) << option;
      EXPECT_EQ(got.color, expected.color) << option;
      EXPECT_EQ(got.dir, expected.dir) << option;
      EXPECT_EQ(got.filter, expected.filter) << option;
      EXPECT_EQ(got.cutter_comp, expected.cutter_comp) << option;
    }
  }
  BatchOptions o = Parse({"--image", "a", "--left-x", "1", "--max-dip=.5", "--left-x=2", "--max-dip", ".7"});
  EXPECT_EQ(o.job.fields.bound[kPartLeft], "2");
  EXPECT_EQ(o.job.fields.bound[kMaxDip], ".7");
}

TEST(BatchOptions, NormalizeInTheOrderGiven) {
  BatchOptions o = Parse({"--normalize-width", "--image", "a", "--normalize-height", "--normalize-width"});
  EXPECT_EQ(o.job.normalize, (std::vector<char>{'w', 'h', 'w'}));
}

TEST(BatchOptions, UsageErrorsExitTwo) {
  for (QStringList args :
       {QStringList{}, QStringList{"--out", "x.nc"}, QStringList{"--image", "a", "--bogus"},
        QStringList{"--image"}, QStringList{"--image", "a", "stray"}}) {
    BatchOptions o = Parse(args);
    EXPECT_EQ(o.outcome, BatchOptions::kExit);
    EXPECT_EQ(o.exit_code, 2);
    EXPECT_EQ(o.err_text.rfind("tessary-batch: ", 0), 0u) << o.err_text;
    EXPECT_NE(o.err_text.find("Usage: tessary-batch"), std::string::npos);
  }
}

TEST(BatchOptions, AnEmptyPathIsAUsageErrorNamingItsOption) {
  for (const char* option : {"--image", "--out", "--heights", "--preview"}) {
    SCOPED_TRACE(option);
    QStringList args{"--image", "a.bmp", "--out", "x.nc"};
    args << option << "";
    BatchOptions o = Parse(args);
    EXPECT_EQ(o.outcome, BatchOptions::kExit);
    EXPECT_EQ(o.exit_code, 2);
    const std::string first_line = o.err_text.substr(0, o.err_text.find('\n'));
    EXPECT_EQ(first_line.rfind("tessary-batch: ", 0), 0u) << o.err_text;
    EXPECT_NE(first_line.find(option), std::string::npos) << first_line;
    EXPECT_NE(o.err_text.find("\nUsage: tessary-batch"), std::string::npos);
  }
  // The last of an option given twice is the one that counts.
  EXPECT_EQ(Parse({"--image", "a.bmp", "--out", "", "--out", "x.nc"}).outcome, BatchOptions::kRun);
  EXPECT_EQ(Parse({"--image", "a.bmp", "--out=", "--heights", "h.csv"}).exit_code, 2);
}

TEST(BatchOptions, HelpListsEveryFieldWithCaptionAndDefault) {
  BatchOptions o = Parse({"--help"});
  EXPECT_EQ(o.outcome, BatchOptions::kExit);
  EXPECT_EQ(o.exit_code, 0);
  for (int i = 0; i < kFieldCount; ++i) {
    std::string line = std::string(FieldCaption(i)) + " (default \"" + std::string(FieldDefault(i)) + "\")";
    EXPECT_NE(o.out_text.find(line), std::string::npos) << line;
  }
  for (const char* flag :
       {"--cut-up", "--no-cut-up", "--normalize-width", "--preview", "--heights", "--cutter-comp"})
    EXPECT_NE(o.out_text.find(flag), std::string::npos) << flag;
  EXPECT_EQ(o.out_text.rfind("Usage: tessary-batch --image PATH", 0), 0u) << o.out_text.substr(0, 80);
  EXPECT_EQ(Parse({"--version"}).out_text.rfind("tessary-batch ", 0), 0u);
}

TEST(BatchOptions, ToolAndHeightOptions) {
  BatchOptions o = Parse({"--image", "a"});
  EXPECT_EQ(o.job.tool, ToolSetting{});  // the ball of --cutter-dia
  EXPECT_FALSE(o.job.precise_heights);
  EXPECT_FALSE(o.job.area_sampling);
  o = Parse({"--image", "a", "--tool", "vbit:6.35:60:0.2", "--precise-heights", "--area-sampling"});
  ASSERT_EQ(o.outcome, BatchOptions::kRun) << o.err_text;
  EXPECT_EQ(o.job.tool, (ToolSetting{ToolSetting::Shape::kVBit, 6.35, 0, 60, 0.2}));
  EXPECT_TRUE(o.job.precise_heights);
  EXPECT_TRUE(o.job.area_sampling);
  EXPECT_EQ(Parse({"--image", "a", "--tool=flat:3"}).job.tool, (ToolSetting{ToolSetting::Shape::kFlat, 3}));

  // A bad tool is a usage error that tells what is valid.
  for (const char* bad : {"drill", "flat", "flat:x", "vbit:3:200", ""}) {
    o = Parse({"--image", "a", "--tool", bad});
    EXPECT_EQ(o.exit_code, 2) << bad;
    EXPECT_EQ(o.err_text.rfind("tessary-batch: --tool: ", 0), 0u) << o.err_text;
  }
  EXPECT_NE(Parse({"--image", "a", "--tool", "drill"}).err_text.find("valid: ball, ball:DIA, flat:DIA"),
            std::string::npos);

  std::string help;  // the help with its lines joined
  for (char c : Parse({"--help"}).out_text)
    if (!(c == ' ' || c == '\n') || help.empty() || help.back() != ' ') help += c == '\n' ? ' ' : c;
  for (const char* text : {"--tool <SHAPE>", "ball (the default: a ball whose RADIUS is --cutter-dia)",
                           "--precise-heights", "--area-sampling"})
    EXPECT_NE(help.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace tessary
