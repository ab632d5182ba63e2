/*
 * Feeds argument lists to ParseBatchOptions in process and checks the BatchOptions that come back.
 * The outcome is either kRun, with the job filled in, or kExit, with an exit code and a text for
 * output or error. Tests that expect a job mostly assert kRun first and print err_text on failure,
 * so a refused command line is not mistaken for a wrong field. Usage errors exit with 2 and help
 * with 0, and several tests tie the help text to the same defaults and value sets that the parser
 * applies.
 */
#include "batch/batch_options.h"

#include <gtest/gtest.h>

#include "model/field_table.h"
#include "model/job_settings.h"

namespace tessary {
namespace {

// ParseBatchOptions takes the whole argument list with the program name first, so the name is put
// in front here. The list is taken by value, which leaves the caller's copy as it was.
BatchOptions Parse(QStringList args) {
  args.prepend("tessary-batch");
  return ParseBatchOptions(args);
}

TEST(BatchOptions, FieldTextsAreTakenAsTyped) {
  // A value that starts with a dash, such as -.25, still belongs to the option before it. The
  // inner spaces of " 1 0" and the prefix of "&H20" must survive, because the parser stores the
  // text and does not read it as a number.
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
  // Two height filters end up ticked at once, so the parser must not treat them as alternatives.
  EXPECT_EQ(f.filter, (std::array<bool, 4>{true, false, false, true}));
  EXPECT_TRUE(f.cutter_comp);
  // When a tick and its untick are both given, the later one wins.
  EXPECT_TRUE(Parse({"--image", "a", "--no-cut-up", "--cut-up"}).job.fields.dir[kCutUp]);
}

// Every option of the field table reaches the job as ApplyFieldOption sets
// it; a text field given twice keeps its last text.
TEST(BatchOptions, FieldOptionsComeFromTheTable) {
  // Walking the table itself means that an entry added to it is tested here without a new case.
  for (const FieldEntry& entry : kFieldTable) {
    for (std::string_view option : {entry.option, entry.untick_option}) {
      if (option.empty()) continue;
      // Only the kBound fields take a text; the others are plain flags. "3x" is not a number, so
      // it also shows that the text is passed on unchecked.
      const std::string value = entry.group == FieldGroup::kBound ? "3x" : "";
      QStringList args{"--image", "a", "--" + QString::fromUtf8(option.data(), option.size())};
      if (!value.empty()) args << QString::fromStdString(value);
      BatchOptions o = Parse(args);
      ASSERT_EQ(o.outcome, BatchOptions::kRun) << o.err_text;
      // The expected values start from the defaults and receive just this one option. Comparing
      // all the groups below therefore also shows that the option moved no other field.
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
  // The steps are kept as a sequence, not a set: the second 'w' stays, because a repeated step
  // counts again, unlike a repeated text field where the last one replaces the first.
  BatchOptions o = Parse({"--normalize-width", "--image", "a", "--normalize-height", "--normalize-width"});
  EXPECT_EQ(o.job.normalize, (std::vector<char>{'w', 'h', 'w'}));
}

TEST(BatchOptions, UsageErrorsExitTwo) {
  // In turn: nothing at all, no --image, an unknown option, an option without its value, and an
  // argument that belongs to no option.
  for (QStringList args :
       {QStringList{}, QStringList{"--out", "x.nc"}, QStringList{"--image", "a", "--bogus"},
        QStringList{"--image"}, QStringList{"--image", "a", "stray"}}) {
    BatchOptions o = Parse(args);
    EXPECT_EQ(o.outcome, BatchOptions::kExit);
    EXPECT_EQ(o.exit_code, 2);
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with".
    EXPECT_EQ(o.err_text.rfind("tessary-batch: ", 0), 0u) << o.err_text;
    EXPECT_NE(o.err_text.find("Usage: tessary-batch"), std::string::npos);
  }
}

TEST(BatchOptions, AnEmptyPathIsAUsageErrorNamingItsOption) {
  for (const char* option : {"--image", "--out", "--heights", "--preview"}) {
    SCOPED_TRACE(option);
    // The list is valid before the empty path is added, so that path is the only fault. For
    // --image and --out it is a second use, which overrides the good one.
    QStringList args{"--image", "a.bmp", "--out", "x.nc"};
    args << option << "";
    BatchOptions o = Parse(args);
    EXPECT_EQ(o.outcome, BatchOptions::kExit);
    EXPECT_EQ(o.exit_code, 2);
    // Only the first line is searched, since the usage text after it could mention the option
    // whatever the error was.
    const std::string first_line = o.err_text.substr(0, o.err_text.find('\n'));
    EXPECT_EQ(first_line.rfind("tessary-batch: ", 0), 0u) << o.err_text;
    EXPECT_NE(first_line.find(option), std::string::npos) << first_line;
    EXPECT_NE(o.err_text.find("\nUsage: tessary-batch"), std::string::npos);
  }
  // The last of an option given twice is the one that counts.
  EXPECT_EQ(Parse({"--image", "a.bmp", "--out", "", "--out", "x.nc"}).outcome, BatchOptions::kRun);
  // "--out=" counts as an empty path too, and another output such as --heights does not make up
  // for it.
  EXPECT_EQ(Parse({"--image", "a.bmp", "--out=", "--heights", "h.csv"}).exit_code, 2);
}

TEST(BatchOptions, HelpListsEveryFieldWithCaptionAndDefault) {
  BatchOptions o = Parse({"--help"});
  EXPECT_EQ(o.outcome, BatchOptions::kExit);
  EXPECT_EQ(o.exit_code, 0);
  for (int i = 0; i < kFieldCount; ++i) {
    // Caption and default come from the field table, so help that drifts from the table fails
    // here.
    std::string line = std::string(FieldCaption(i)) + " (default \"" + std::string(FieldDefault(i)) + "\")";
    EXPECT_NE(o.out_text.find(line), std::string::npos) << line;
  }
  for (const char* flag :
       {"--cut-up", "--no-cut-up", "--normalize-width", "--preview", "--heights", "--cutter-comp"})
    EXPECT_NE(o.out_text.find(flag), std::string::npos) << flag;
  EXPECT_EQ(o.out_text.rfind("Usage: tessary-batch --image PATH", 0), 0u) << o.out_text.substr(0, 80);
  EXPECT_EQ(Parse({"--version"}).out_text.rfind("tessary-batch ", 0), 0u);
}

// ---- The output options ----

TEST(BatchOptions, OutputOptionsFillTheSettings) {
  BatchOptions o = Parse({"--image", "a"});
  ASSERT_EQ(o.outcome, BatchOptions::kRun);
  EXPECT_EQ(o.job.output.dialect, Dialect::kPlain);  // today's text unless asked
  EXPECT_EQ(o.job.output.units, Units::kInch);
  // Both test false when not given; the help words these cases as the Feed Rate and no spindle
  // words.
  EXPECT_FALSE(o.job.output.plunge_feed || o.job.output.spindle_rpm);
  EXPECT_EQ(o.job.output.dwell_seconds, 3);
  EXPECT_EQ(o.job.output.tolerance, 0);
  o = Parse({"--image", "a", "--dialect", "grbl", "--units=mm", "--plunge-feed", "120.5", "--spindle", "24000",
             "--dwell", "1.5", "--tolerance", ".001"});
  ASSERT_EQ(o.outcome, BatchOptions::kRun) << o.err_text;
  EXPECT_EQ(o.job.output.dialect, Dialect::kGrbl);
  EXPECT_EQ(o.job.output.units, Units::kMm);
  EXPECT_EQ(o.job.output.plunge_feed, 120.5);
  EXPECT_EQ(o.job.output.spindle_rpm, 24000);
  EXPECT_EQ(o.job.output.dwell_seconds, 1.5);
  // Exact comparison holds because ".001" must parse to the double nearest 0.001, which is also
  // what the literal is.
  EXPECT_EQ(o.job.output.tolerance, 0.001);
  EXPECT_EQ(Parse({"--image", "a", "--dialect", "linuxcnc"}).job.output.dialect, Dialect::kLinuxCnc);
}

TEST(BatchOptions, AnOutputValueOutOfItsSetIsAUsageErrorNamingTheValidOnes) {
  const struct {
    QStringList args;
    std::string error;
  } cases[] = {
      {{"--dialect", "LinuxCNC"}, "--dialect must be one of plain, linuxcnc, grbl, not 'LinuxCNC'"},
      {{"--units", "cm"}, "--units must be one of inch, mm, not 'cm'"},
      {{"--plunge-feed", "0"}, "--plunge-feed needs a feed more than 0 and at most 32767, not '0'"},
      {{"--plunge-feed", "fast"}, "--plunge-feed needs a feed more than 0 and at most 32767, not 'fast'"},
      {{"--spindle", "12000.5"}, "--spindle needs a whole number of revolutions per minute, 1 to 1000000, not "
                                 "'12000.5'"},
      {{"--dwell", "-1"}, "--dwell needs 0 to 3600 seconds, not '-1'"},
      {{"--tolerance", "-0.001"}, "--tolerance needs a length of 0 to 1, not '-0.001'"},
      {{"--tolerance", "nan"}, "--tolerance needs a length of 0 to 1, not 'nan'"},
  };
  // Each value follows a valid --image, so it is the only fault. The names are matched by case,
  // which is why "LinuxCNC" fails. "nan" has its own case because every ordering comparison with a
  // NaN is false: a check written as below 0 or above 1 would let it through.
  for (const auto& c : cases) {
    BatchOptions o = Parse(QStringList{"--image", "a"} + c.args);
    EXPECT_EQ(o.exit_code, 2);
    EXPECT_EQ(o.err_text.substr(0, o.err_text.find('\n')), "tessary-batch: " + c.error);
  }
  const std::string help = Parse({"--help"}).out_text;
  for (const char* option : {"--dialect <plain|linuxcnc|grbl>", "--units <inch|mm>", "--plunge-feed <FEED>",
                             "--spindle <RPM>", "--dwell <SECONDS>", "--tolerance <T>"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
  for (const char* default_text : {"Default plain.", "Default inch.", "Default: the Feed Rate.",
                                   "Default: no spindle words.", "Default 3.", "Default 0"})
    EXPECT_NE(help.find(default_text), std::string::npos) << default_text;
}

// ---- end of the output options ----

TEST(BatchOptions, ToolAndHeightOptions) {
  BatchOptions o = Parse({"--image", "a"});
  EXPECT_EQ(o.job.tool, ToolSetting{});  // the ball of --cutter-dia
  EXPECT_FALSE(o.job.precise_heights);
  EXPECT_FALSE(o.job.area_sampling);
  o = Parse({"--image", "a", "--tool", "vbit:6.35:60:0.2", "--precise-heights", "--area-sampling"});
  ASSERT_EQ(o.outcome, BatchOptions::kRun) << o.err_text;
  // The numbers of vbit:6.35:60:0.2 land in the first, third and fourth numeric members; the
  // second has no part in this shape and stays 0.
  EXPECT_EQ(o.job.tool, (ToolSetting{ToolSetting::Shape::kVBit, 6.35, 0, 60, 0.2}));
  EXPECT_TRUE(o.job.precise_heights);
  EXPECT_TRUE(o.job.area_sampling);
  EXPECT_EQ(Parse({"--image", "a", "--tool=flat:3"}).job.tool, (ToolSetting{ToolSetting::Shape::kFlat, 3}));

  // A bad tool is a usage error that tells what is valid.
  for (const char* bad : {"drill", "flat", "flat:x", "vbit:3:200", ""}) {
    // These cover an unknown shape, a missing diameter, a diameter that is no number, an angle out
    // of range and an empty text.
    o = Parse({"--image", "a", "--tool", bad});
    EXPECT_EQ(o.exit_code, 2) << bad;
    EXPECT_EQ(o.err_text.rfind("tessary-batch: --tool: ", 0), 0u) << o.err_text;
  }
  EXPECT_NE(Parse({"--image", "a", "--tool", "drill"}).err_text.find("valid: ball, ball:DIA, flat:DIA"),
            std::string::npos);
  // The simulation sweeps the tool: the ball of its own diameter when given,
  // any other shape as itself.
  o = Parse({"--image", "a", "--tool", "flat:3", "--simulate"});
  EXPECT_EQ(o.exit_code, 0) << o.err_text;
  EXPECT_EQ(o.job.simulation.tool.shape, ToolSetting::Shape::kFlat);
  EXPECT_EQ(o.job.simulation.tool.diameter, 3);
  // A ball_radius of 0 goes with a shape that is swept as itself; a ball given by diameter sets it
  // to half, so ball:0.25 gives 0.125.
  EXPECT_EQ(o.job.simulation.ball_radius, 0);
  EXPECT_EQ(Parse({"--image", "a", "--tool", "ball:0.25", "--simulate"}).job.simulation.ball_radius, 0.125);

  std::string help;  // the help with its lines joined
  // Each run of spaces and line breaks becomes one space, so "a\n   b" turns into "a b". The
  // phrases below are then found wherever the help happens to wrap them.
  for (char c : Parse({"--help"}).out_text)
    if (!(c == ' ' || c == '\n') || help.empty() || help.back() != ' ') help += c == '\n' ? ' ' : c;
  for (const char* text : {"--tool <SHAPE>", "ball (the default: a ball whose RADIUS is --cutter-dia)",
                           "--precise-heights", "--area-sampling"})
    EXPECT_NE(help.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace tessary
