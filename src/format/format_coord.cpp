#include "format/format_coord.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace tessary {
namespace {

// "00", "01", ... "99".
constexpr auto kPairs = [] {
  struct {
    char text[200];
  } pairs{};
  for (int n = 0; n < 100; ++n) {
    pairs.text[2 * n] = static_cast<char>('0' + n / 10);
    pairs.text[2 * n + 1] = static_cast<char>('0' + n % 10);
  }
  return pairs;
}();

void PutPair(std::uint32_t n, char* out) { std::memcpy(out, kPairs.text + 2 * n, 2); }

// Writes value (below 100000) without leading zeros, at least one digit.
// Without branches, as lengths vary from one call to the next: the five
// digits are formed with leading zeros and copied from the first that
// counts. Writes eight bytes whatever the length.
char* WriteWhole(std::uint32_t value, char* out) {
  const int length = 1 + (value >= 10) + (value >= 100) + (value >= 1000) + (value >= 10000);
  char digits[16] = {};
  digits[0] = static_cast<char>('0' + value / 10000);
  const std::uint32_t rest = value % 10000;
  PutPair(rest / 100, digits + 1);
  PutPair(rest % 100, digits + 3);
  std::memcpy(out, digits + 5 - length, 8);
  return out + length;
}

// Writes whole, then "." and the four decimals of fraction (below 10000)
// without trailing zeros when fraction is not zero. Writes up to thirteen
// bytes whatever the length.
char* WriteFixed(std::uint32_t whole, std::uint32_t fraction, char* out) {
  out = WriteWhole(whole, out);
  out[0] = '.';
  PutPair(fraction / 100, out + 1);
  PutPair(fraction % 100, out + 3);
  const int trailing_zeros = (fraction % 10 == 0) + (fraction % 100 == 0) + (fraction % 1000 == 0);
  return out + (fraction != 0 ? 5 - trailing_zeros : 0);
}

// x rounded to the nearest integer, ties to even, for |x| < 2^51: adding
// and taking away 1.5 x 2^52 leaves no bits below the units, and the
// addition rounds by the current mode (to nearest, ties to even). The same
// as std::nearbyint without the library call.
double RoundToEven(double x) {
  constexpr double kShift = 6755399441055744.0;
  return (x + kShift) - kShift;
}

// Divides by divisor, rounding to the nearest quotient, ties to the even one.
std::uint64_t DivideToEven(std::uint64_t value, std::uint64_t divisor) {
  std::uint64_t quotient = value / divisor;
  std::uint64_t rest = value % divisor;
  std::uint64_t half = divisor / 2;
  if (rest > half || (rest == half && (quotient & 1) != 0)) ++quotient;
  return quotient;
}

}  // namespace

bool CoordInRange(float value) {
  // The nearest integer, ties to even, lies in -32768 ... 32767 exactly on
  // this interval: -32768.5 still goes to the even -32768, 32767.5 to 32768.
  // NaN fails both comparisons.
  return value >= -32768.5f && value < 32767.5f;
}

int FormatCoord(float value, char* out) {
  if (!CoordInRange(value)) return 0;

  // Four places: value x 10000 is exact in double, so k / 10000 is value
  // rounded to four places.
  const double product = static_cast<double>(value) * 10000.0;
  const double scaled = RoundToEven(product);
  const auto k = static_cast<std::int32_t>(scaled);
  // Whole-number test on the value itself: in the range, value equals its
  // nearest integer exactly when value x 10000 is a whole multiple of 10000.
  const bool whole = product == scaled && k % 10000 == 0;

  char* p = out;
  *p = '-';
  p += k < 0;
  const std::uint32_t magnitude = k < 0 ? 0u - static_cast<std::uint32_t>(k) : static_cast<std::uint32_t>(k);
  if (whole) {
    p = WriteWhole(magnitude / 10000u, p);  // r is value itself
  } else if (magnitude < 10000000u) {
    // Below 1000 the float r = float(k / 10000) lies closer to k / 10000
    // than half a unit of its seventh significant digit, so its
    // seven-digit text is k / 10000 itself.
    p = WriteFixed(magnitude / 10000u, magnitude % 10000u, p);
  } else {
    // From 1000 on, r is a multiple of 2^-14: r x 10^14 = (r x 2^14) x 5^14
    // is an exact integer, cut here to seven significant digits.
    const float r = static_cast<float>(scaled / 10000.0);
    const float abs_r = std::fabs(r);
    const auto sixteenths = static_cast<std::int64_t>(abs_r * 16384.0f);               // exact
    const std::uint64_t e14 = static_cast<std::uint64_t>(sixteenths) * 6103515625ull;  // x 5^14
    if (abs_r < 10000.0f) {
      const std::uint64_t q = DivideToEven(e14, 100000000000ull);  // three places
      p = WriteFixed(static_cast<std::uint32_t>(q / 1000), static_cast<std::uint32_t>(q % 1000) * 10, p);
    } else {
      const std::uint64_t q = DivideToEven(e14, 1000000000000ull);  // two places
      p = WriteFixed(static_cast<std::uint32_t>(q / 100), static_cast<std::uint32_t>(q % 100) * 100, p);
    }
  }
  *p = '.';
  p += whole;
  return static_cast<int>(p - out);
}

std::optional<std::string> FormatCoord(float value) {
  char text[kCoordTextMax];
  int length = FormatCoord(value, text);
  if (length == 0) return std::nullopt;
  return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace tessary
