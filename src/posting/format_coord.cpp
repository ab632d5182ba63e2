#include "posting/format_coord.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace tessary {
namespace {

// Writes the decimal digits of value (at least one) and returns the end.
char* WriteDigits(std::uint32_t value, char* out) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) *out++ = digits[--count];
  return out;
}

// Writes whole, then "." and the `places` decimals of fraction when it is
// not zero, without trailing zeros.
char* WriteFixed(std::uint32_t whole, std::uint32_t fraction, int places, char* out) {
  out = WriteDigits(whole, out);
  if (fraction == 0) return out;
  while (fraction % 10 == 0) {
    fraction /= 10;
    --places;
  }
  *out++ = '.';
  char* end = out + places;
  for (char* p = end; p != out;) {
    *--p = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  return end;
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

  // Whole-number test on the value itself, before any decimal rounding.
  const auto nearest = static_cast<std::int16_t>(std::nearbyint(value));
  const bool whole = static_cast<float>(nearest) == value;

  // Four places: value x 10000 is exact in double.
  const double scaled = std::nearbyint(static_cast<double>(value) * 10000.0);
  const float r = static_cast<float>(scaled / 10000.0);

  char* p = out;
  const auto k = static_cast<std::int32_t>(scaled);
  if (k < 0) *p++ = '-';
  const std::uint32_t magnitude = k < 0 ? static_cast<std::uint32_t>(-k) : static_cast<std::uint32_t>(k);
  if (magnitude < 10000000u) {
    // Below 1000 the float r lies closer to k / 10000 than half a unit of
    // its seventh significant digit, so its seven-digit text is k / 10000.
    p = WriteFixed(magnitude / 10000u, magnitude % 10000u, 4, p);
  } else {
    // From 1000 on, r is a multiple of 2^-14: r x 10^14 = (r x 2^14) x 5^14
    // is an exact integer, cut here to seven significant digits.
    const float abs_r = std::fabs(r);
    const auto sixteenths = static_cast<std::uint64_t>(abs_r * 16384.0f);  // exact
    const std::uint64_t e14 = sixteenths * 6103515625ull;                  // 5^14
    if (abs_r < 10000.0f) {
      const std::uint64_t q = DivideToEven(e14, 100000000000ull);  // three places
      p = WriteFixed(static_cast<std::uint32_t>(q / 1000), static_cast<std::uint32_t>(q % 1000), 3, p);
    } else {
      const std::uint64_t q = DivideToEven(e14, 1000000000000ull);  // two places
      p = WriteFixed(static_cast<std::uint32_t>(q / 100), static_cast<std::uint32_t>(q % 100), 2, p);
    }
  }
  if (whole) *p++ = '.';
  return static_cast<int>(p - out);
}

std::optional<std::string> FormatCoord(float value) {
  char text[kCoordTextMax];
  int length = FormatCoord(value, text);
  if (length == 0) return std::nullopt;
  return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace tessary
