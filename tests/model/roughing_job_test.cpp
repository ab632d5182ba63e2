/*
 * Checks how the roughing values and the roughing tool are read from text, and how they are
 * written back. The three number readers share one signature, so one table drives them through a
 * function pointer. Tools go through ParseRoughTool, whose result is checked by its written form.
 */
#include "model/roughing_job.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tessary {
namespace {

// The readings the batch options, the job files and the window share: the
// range of each, blanks around the number, and no trailing text.
TEST(RoughingValues, EachReadingTakesItsRangeOnly) {
  using Parse = bool (*)(std::string_view, double&, std::string&);
  const struct {
    Parse parse;
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {ParseStepDown, "0.05", true, 0.05},  {ParseStepDown, " +.5 ", true, 0.5},
      {ParseStepDown, "0", false, 0},       {ParseStepDown, "-1", false, 0},
      {ParseStepDown, "inf", false, 0},     {ParseStepDown, "nan", false, 0},
      {ParseStepDown, "", false, 0},        {ParseStepDown, "1mm", false, 0},
      {ParseStepover, "1", true, 1},        {ParseStepover, "1e-1", true, 0.1},
      {ParseStepover, "1.01", false, 0},    {ParseStepover, "0", false, 0},
      {ParseAllowance, "0", true, 0},       {ParseAllowance, "-0", true, 0},
      {ParseAllowance, "-0.001", false, 0},
  };
  for (const auto& c : cases) {
    // -7 is outside the range of all three readers, so finding it after a refusal shows that the
    // output was left alone.
    double value = -7;
    std::string error;
    EXPECT_EQ(c.parse(c.text, value, error), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : -7) << c.text;
    EXPECT_EQ(error.empty(), c.ok) << c.text;
  }
  double zero = 1;
  std::string error;
  // The table cannot see this, because -0.0 == 0.0 holds; only signbit tells the two apart.
  ASSERT_TRUE(ParseAllowance("-0", zero, error));
  EXPECT_FALSE(std::signbit(zero));  // written back as "0", not "-0"
  EXPECT_EQ(RoughingNumberText(zero), "0");
  EXPECT_EQ(RoughingNumberText(0.1), "0.1");
}

TEST(RoughingValues, TheRoughingToolNeedsItsOwnDiameter) {
  ToolSetting tool;
  std::string error;
  // Plain "ball" is a valid tool setting elsewhere, but it carries no diameter, and roughing needs
  // one.
  EXPECT_FALSE(ParseRoughTool("ball", tool, error));
  EXPECT_EQ(error.rfind("the tool's own diameter", 0), 0u) << error;
  EXPECT_FALSE(ParseRoughTool("drill:1", tool, error));
  ASSERT_TRUE(ParseRoughTool("bull:0.5:0.1", tool, error));
  EXPECT_EQ(ToolSettingText(tool), "bull:0.5:0.1");
}

}  // namespace
}  // namespace tessary
