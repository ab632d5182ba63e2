/*
 * Checks the text FormatCoord writes for a float coordinate, first against a table of expected
 * strings and then against a slower reference built on the C library. The table and the range test
 * try both forms of FormatCoord, the one that fills a buffer and the one that returns an optional
 * string. The later tests feed values to a Comparison, which counts disagreements and reports the
 * total when it goes out of scope. Their values crowd around the places where the text changes
 * form: rounding ties, powers of ten, whole numbers and the ends of the range.
 */
#include "format/format_coord.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "format/format_coord_reference.h"

namespace tessary {
namespace {

using testing::ReferenceFormatCoord;

struct CoordCase {
  float value;
  const char* text;
};

class FormatCoordTable : public ::testing::TestWithParam<CoordCase> {};

// The string is built from the returned length, so the test does not depend on a terminating zero
// in the buffer.
TEST_P(FormatCoordTable, WritesTheText) {
  const CoordCase& c = GetParam();
  char out[kCoordTextMax];
  int length = FormatCoord(c.value, out);
  EXPECT_EQ(std::string(out, length), c.text) << "value " << c.value;
  EXPECT_EQ(FormatCoord(c.value), std::optional<std::string>(c.text));
}

// A point at the end marks a value that is itself whole: 3 gives "3.", but 2.99999f only rounds to
// 3 and gives "3". Rounding goes to four decimals first and then to seven significant digits, so
// 1234.5678f keeps its four decimals in the first step and becomes "1234.568" in the second.
INSTANTIATE_TEST_SUITE_P(
    Rule, FormatCoordTable,
    ::testing::Values(CoordCase{3, "3."}, CoordCase{-2, "-2."}, CoordCase{0, "0."}, CoordCase{-0.0f, "0."},
                      CoordCase{100, "100."}, CoordCase{0.1f, "0.1"}, CoordCase{0.5f, "0.5"},
                      CoordCase{-0.05f, "-0.05"}, CoordCase{-0.125f, "-0.125"}, CoordCase{0.0625f, "0.0625"},
                      CoordCase{1.23456f, "1.2346"},
                      CoordCase{0.03125f, "0.0312"},  // tie at the fifth place, to even
                      CoordCase{0.09375f, "0.0938"},  // tie at the fifth place, to even
                      CoordCase{0.00015f, "0.0002"}, CoordCase{0.0001f, "0.0001"},
                      CoordCase{-0.0001f, "-0.0001"}, CoordCase{2.99999f, "3"}, CoordCase{3.00001f, "3"},
                      CoordCase{0.00003f, "0"}, CoordCase{-0.00003f, "0"}, CoordCase{999.9999f, "999.9999"},
                      CoordCase{1234.5678f, "1234.568"}, CoordCase{12345.67f, "12345.67"},
                      CoordCase{1000.0625f, "1000.062"},  // exact tie at the eighth digit, to even
                      CoordCase{1000.1875f, "1000.188"},  // and the other way
                      CoordCase{std::nextafter(10000.0f, 0.0f), "9999.999"}, CoordCase{32767.4f, "32767.4"},
                      CoordCase{32767, "32767."}, CoordCase{-32768, "-32768."},
                      CoordCase{-32768.5f, "-32768.5"},
                      CoordCase{std::nextafter(32767.5f, 0.0f), "32767.5"}));

// A refusal has to look the same in all three calls: not in range, length 0 and no string.
TEST(FormatCoord, RefusesValuesOutsideTheRange) {
  const float inf = std::numeric_limits<float>::infinity();
  const float outside[] = {32767.5f, 40000.5f, std::nextafter(-32768.5f, -inf),        -1e9f,
                           inf,      -inf,     std::numeric_limits<float>::quiet_NaN()};
  for (float value : outside) {
    char out[kCoordTextMax];
    EXPECT_FALSE(CoordInRange(value)) << value;
    EXPECT_EQ(FormatCoord(value, out), 0) << value;
    EXPECT_EQ(FormatCoord(value), std::nullopt) << value;
  }
  // The ends differ because the nearest whole number must fit in 16 signed bits, with ties going
  // to even. -32768.5 rounds to -32768 and is accepted, while 32767.5 rounds to 32768 and is
  // refused.
  EXPECT_TRUE(CoordInRange(-32768.5f));
  EXPECT_TRUE(CoordInRange(std::nextafter(32767.5f, 0.0f)));
}

// Compares FormatCoord with the plain reference on many values; reports the
// number of differences and the first few.
class Comparison {
 public:
  void Check(float value) {
    ++checked_;
    char out[kCoordTextMax];
    const int length = FormatCoord(value, out);
    const std::optional<std::string> expected = ReferenceFormatCoord(value);
    // When the reference has no text, agreement means length 0 and CoordInRange false, so the
    // range check is tested on every value along with the text.
    const bool agree = expected ? std::string(out, length) == *expected && CoordInRange(value)
                                : length == 0 && !CoordInRange(value);
    if (agree) return;
    // The count goes on after the tenth message, so the destructor still reports the true total.
    // The hexfloat form names the exact float, which the decimal form may not.
    if (++failures_ <= 10)
      ADD_FAILURE() << "value " << std::hexfloat << value << std::defaultfloat << " (" << value << "): got \""
                    << std::string(out, length) << "\", reference \"" << expected.value_or("(none)") << "\"";
  }
  // Checks the centre and then the given number of neighbouring floats on each side; with ulps = 3
  // that is 1 + 3 + 3 = 7 values. The second loop steps before it checks, so the centre is not
  // counted twice.
  void CheckBand(float centre, int ulps) {
    float v = centre;
    for (int n = 0; n <= ulps; ++n, v = std::nextafter(v, std::numeric_limits<float>::infinity())) Check(v);
    v = centre;
    for (int n = 0; n < ulps; ++n) Check(v = std::nextafter(v, -std::numeric_limits<float>::infinity()));
  }
  // This is the assertion of the tests that use the class; they need none of their own.
  ~Comparison() { EXPECT_EQ(failures_, 0) << "of " << checked_ << " values"; }

 private:
  long checked_ = 0;
  long failures_ = 0;
};

// The division is done in double and then narrowed, which gives the float nearest to each
// four-place decimal.
TEST(FormatCoordAgainstReference, EveryFourPlaceValueUpToThree) {
  Comparison comparison;
  for (int n = -30000; n <= 30000; ++n) comparison.Check(static_cast<float>(n / 10000.0));
}

TEST(FormatCoordAgainstReference, AroundPowersOfTenAndRoundingEdges) {
  Comparison comparison;
  // At 0.5e-4 the fourth decimal turns from 0 to 1. Near 999.99995 and 9999.9995 rounding carries
  // into a new leading digit. At 1024, 8192 and 16384 the spacing of floats doubles.
  for (double centre : {1e-4, 1e-3, 1e-2, 1e-1, 1.0, 1e1, 1e2, 1e3, 1e4, 0.5e-4, 999.99995, 9999.9995, 1024.0,
                        8192.0, 16384.0}) {
    comparison.CheckBand(static_cast<float>(centre), 20000);
    comparison.CheckBand(static_cast<float>(-centre), 20000);
  }
  comparison.CheckBand(0.0f, 20000);  // the smallest floats, both signs
}

// The closing point appears at the whole number and is gone at its neighbours, so a narrow band is
// enough. 32768 itself lies outside the range and tests the refusal.
TEST(FormatCoordAgainstReference, AroundEveryWholeNumber) {
  Comparison comparison;
  for (int n = 0; n <= 32768; ++n) {
    comparison.CheckBand(static_cast<float>(n), 3);
    comparison.CheckBand(static_cast<float>(-n), 3);
  }
}

TEST(FormatCoordAgainstReference, TheRangeEnds) {
  Comparison comparison;
  comparison.CheckBand(-32768.5f, 1000);
  comparison.CheckBand(32767.5f, 1000);
}

TEST(FormatCoordAgainstReference, RandomValues) {
  Comparison comparison;
  std::mt19937 random(20240611);
  std::uniform_real_distribution<float> anywhere(-32768.5f, 32767.5f);
  // Evenly spread draws over the full range would put only about 90 of 1,500,000 values between -2
  // and 2, so that stretch gets draws of its own.
  std::uniform_real_distribution<float> small(-2.0f, 2.0f);
  for (int n = 0; n < 1500000; ++n) comparison.Check(anywhere(random));
  for (int n = 0; n < 500000; ++n) comparison.Check(small(random));
  // Random bit patterns reach every exponent, NaN and infinity included.
  for (int n = 0; n < 1000000; ++n)
    comparison.Check(std::bit_cast<float>(static_cast<std::uint32_t>(random())));
  // Every float of one binade at or above 1000, where the seventh digit
  // falls at the third decimal and exact ties occur.
  for (float v = 1000.0f; v < 1024.0f; v = std::nextafter(v, 2000.0f)) comparison.Check(v);
}

}  // namespace
}  // namespace tessary
