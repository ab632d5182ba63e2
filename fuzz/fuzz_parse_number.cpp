// ParseNumber on any text, checked against a reading of its own: blanks
// dropped, then &H / &O digits, or the longest leading decimal number as
// std::from_chars reads it.

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

#include "fuzz_check.h"
#include "model/job_settings.h"

namespace {

using tessary::fuzz::Escaped;

bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string Show(const std::string& text, double got, double expected) {
  char numbers[96];
  std::snprintf(numbers, sizeof numbers, " read %.17g, expected %.17g", got, expected);
  return "\"" + Escaped(text) + "\"" + numbers;
}

int DigitIn(char c, int base) {
  int v = 99;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v < base ? v : -1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const double got = tessary::ParseNumber(text);
  FUZZ_CHECK(!std::isnan(got), Show(text, got, 0));

  std::string s;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n') s += c;

  if (s.size() >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
    const int base = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
    // Up to 13 hexadecimal (or 17 octal) digits the value is an exact integer.
    std::uint64_t exact = 0;
    std::size_t digits = 0;
    for (std::size_t p = 2; p < s.size() && DigitIn(s[p], base) >= 0; ++p, ++digits)
      exact = exact * base + DigitIn(s[p], base);
    FUZZ_CHECK(got >= 0, Show(text, got, 0));
    if (digits <= (base == 16 ? 13u : 17u)) FUZZ_CHECK(Same(got, static_cast<double>(exact)), Show(text, got, exact));
    return 0;
  }

  // A sign, then a digit, or a point followed by a digit: a number begins.
  std::size_t p = 0;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
  const bool begins = p < s.size() && (IsDigit(s[p]) || (s[p] == '.' && p + 1 < s.size() && IsDigit(s[p + 1])));
  if (!begins) {
    FUZZ_CHECK(Same(got, 0.0), Show(text, got, 0));
    return 0;
  }
  const char* first = s.data() + (s[0] == '+' ? 1 : 0);
  double expected = 0;
  const auto [end, error] = std::from_chars(first, s.data() + s.size(), expected, std::chars_format::general);
  (void)end;
  if (error == std::errc::result_out_of_range) {
    // Beyond double in either direction: infinity, or a value at the bottom
    // of the range.
    FUZZ_CHECK(std::isinf(got) || std::fabs(got) < 2 * DBL_MIN, Show(text, got, 0));
    return 0;
  }
  FUZZ_CHECK(error == std::errc(), Show(text, got, 0) + " (from_chars found no number)");
  FUZZ_CHECK(Same(got, expected), Show(text, got, expected));
  return 0;
}
