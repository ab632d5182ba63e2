/*
 * Pins the text NumberText gives for a double, first in a table of ordinary values and then for
 * infinities and NaN. A minus or a space comes first, the zero before the point is dropped, and
 * very large or small values are written out without an exponent.
 */
#include "format/number_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace tessary {
namespace {

TEST(NumberTextTest, SignPlaceDigitsAndPoint) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.04, " .04"},
      {-5, "-5"},
      {12, " 12"},
      {0, " 0"},
      {-0.0, " 0"},
      {0.5, " .5"},
      {-0.25, "-.25"},
      {50.02, " 50.02"},
      {100, " 100"},
      {255, " 255"},
      {1, " 1"},
      {1.5, " 1.5"},
      {0.30000000000000004, " .3"},  // the double nearest 0.1 + 0.2
      {1 / 3.0, " .3333333"},        // seven significant digits
      {2 / 3.0, " .6666667"},
      {-1234.5678, "-1234.568"},
      {1234567, " 1234567"},
      {12345678, " 12345680"},
      {9999999.6, " 10000000"},
      {0.00001, " .00001"},
      {-2.5e-9, "-.0000000025"},
      {1.5e10, " 15000000000"},
      {0.1f, " .1"},  // a single widened: seven digits hide the rest
  };
  // For 12345678 the seven digits kept are 1234568, and a zero fills the last place.
  for (const Case& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.value;
}

TEST(NumberTextTest, ValuesWithoutDigits) {
  EXPECT_EQ(NumberText(std::numeric_limits<double>::infinity()), " Inf");
  EXPECT_EQ(NumberText(-std::numeric_limits<double>::infinity()), "-Inf");
  EXPECT_EQ(NumberText(std::numeric_limits<double>::quiet_NaN()), " NaN");
}

}  // namespace
}  // namespace tessary
