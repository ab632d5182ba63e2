#include "format/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tessary {

std::string NumberText(double value) {
  std::string text(1, std::signbit(value) && value != 0 ? '-' : ' ');
  if (std::isnan(value)) return text + "NaN";
  if (std::isinf(value)) return text + "Inf";
  if (value == 0) return text + "0";

  // Seven significant digits as d.dddddde<exp>; to_chars is locale-free and
  // rounds the exact binary value to nearest.
  char buffer[32];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 6);
  (void)ec;  // cannot fail: the buffer holds any double in this form
  std::string digits;
  char* p = buffer;
  for (; p != end && *p != 'e'; ++p)
    if (*p != '.') digits += *p;
  const int exponent = std::atoi(std::string(p + 1, end).c_str());
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  // The first digit stands for 10^exponent.
  const int whole = exponent + 1;  // digits before the point
  if (whole <= 0) {
    text += '.';
    text.append(static_cast<size_t>(-whole), '0');
    text += digits;
  } else if (static_cast<size_t>(whole) >= digits.size()) {
    text += digits;
    text.append(static_cast<size_t>(whole) - digits.size(), '0');
  } else {
    text += digits.substr(0, whole);
    text += '.';
    text += digits.substr(whole);
  }
  return text;
}

}  // namespace tessary
