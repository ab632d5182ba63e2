/*
 * Checks the text form of tools in both directions. Accepted text is read into a ToolSetting,
 * compared field by field, written out and read again. Refused text has to give no tool and an
 * error that names the broken rule or the valid form.
 */
#include "model/tool_setting.h"

#include <gtest/gtest.h>

#include <string>

namespace tessary {
namespace {

using Shape = ToolSetting::Shape;

TEST(ToolSettingTest, ReadsEveryFormAndWritesItBack) {
  struct Case {
    const char* text;
    // The initialisers run shape, diameter, corner, angle, tip, which is not the order of the
    // text: "taper:0.25:1.5:3.175" puts the tip radius first and the diameter last.
    ToolSetting tool;
    // Differs from text where the input is not in its shortest form: a zero tip is dropped and
    // 1e-1 becomes 0.1.
    const char* written;
  };
  const Case cases[] = {
      {"ball", {}, "ball"},
      {"ball:3.175", {Shape::kBall, 3.175}, "ball:3.175"},
      {"flat:6", {Shape::kFlat, 6}, "flat:6"},
      {"bull:6:1", {Shape::kBullNose, 6, 1}, "bull:6:1"},
      {"bull:6:3", {Shape::kBullNose, 6, 3}, "bull:6:3"},
      {"vbit:6.35:60", {Shape::kVBit, 6.35, 0, 60, 0}, "vbit:6.35:60"},
      {"vbit:6.35:90:0.2", {Shape::kVBit, 6.35, 0, 90, 0.2}, "vbit:6.35:90:0.2"},
      {"vbit:6:90:0", {Shape::kVBit, 6, 0, 90, 0}, "vbit:6:90"},
      {"taper:0.25:1.5:3.175", {Shape::kTaperedBall, 3.175, 0, 1.5, 0.25}, "taper:0.25:1.5:3.175"},
      {"flat:1e-1", {Shape::kFlat, 0.1}, "flat:0.1"},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto tool = ParseToolSetting(c.text, error);
    // Has to be an ASSERT, since the lines below dereference tool.
    ASSERT_TRUE(tool) << c.text << ": " << error;
    EXPECT_EQ(*tool, c.tool) << c.text;
    EXPECT_EQ(ToolSettingText(*tool), c.written);
    EXPECT_EQ(ParseToolSetting(ToolSettingText(*tool), error), tool);
  }
}

TEST(ToolSettingTest, RefusesWhatNoToolCanBeAndSaysWhatIsValid) {
  struct Case {
    const char* text;
    // A fragment looked for anywhere in the error, so the wording around it may change.
    const char* says;
  };
  // Several cases sit on or just past a limit. With DIA 6 a corner of 3 is still read in the test
  // above, and 3.5 is refused; a tip of 6 equals DIA and is refused; a tip radius of 2 needs a DIA
  // of at least 4, so 3 is too small. 1e300 is refused as no number although a double could hold
  // it.
  const Case cases[] = {
      {"", "unknown tool ''; valid: ball, ball:DIA, flat:DIA"},
      {"drill:3", "unknown tool 'drill'; valid:"},
      {"Ball", "unknown tool 'Ball'"},
      {"flat", "takes the form flat:DIA"},
      {"flat:3:1", "takes the form flat:DIA"},
      {"bull:6", "bull:DIA:CORNER"},
      {"vbit:6:90:0.1:2", "vbit:DIA:ANGLE[:TIP]"},
      {"taper:0.25:2", "taper:TIP_RADIUS:ANGLE:DIA"},
      {"flat:abc", "'abc' is not a number"},
      {"flat:3mm", "'3mm' is not a number"},
      {"flat:", "'' is not a number"},
      {"flat:inf", "'inf' is not a number"},
      {"flat:1e300", "'1e300' is not a number"},
      {"flat:0", "DIA must be more than 0"},
      {"flat:-2", "DIA must be more than 0"},
      {"ball:0", "DIA must be more than 0"},
      {"bull:6:3.5", "CORNER must be more than 0 and at most DIA / 2"},
      {"bull:6:0", "CORNER must be more than 0"},
      {"vbit:6:180", "ANGLE (the included angle, degrees) must lie between 0 and 180"},
      {"vbit:6:0", "ANGLE"},
      {"vbit:6:90:6", "TIP must be at least 0 and less than DIA"},
      {"vbit:6:90:-1", "TIP must be"},
      {"taper:0.25:90:3", "ANGLE (the taper per side, degrees) must lie between 0 and 90"},
      {"taper:2:5:3", "DIA must be at least 2 x TIP_RADIUS"},
      {"taper:0:5:3", "TIP_RADIUS must be more than 0"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseToolSetting(c.text, error)) << c.text;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.text << ": " << error;
  }
}

}  // namespace
}  // namespace tessary
