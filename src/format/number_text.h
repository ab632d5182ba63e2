#pragma once

#include <string>

namespace tessary {

// The number text of the status line: a blank in place of the sign for zero
// and positive values, "-" for negative ones, then the decimal digits of the
// value rounded to seven significant digits, with "." as the point whatever
// the locale. No zero before the point below 1, no trailing zeros, no point
// for a whole number, no thousands separators, never an exponent:
// 0.04 -> " .04", -5 -> "-5", 12 -> " 12", -0.0 -> " 0".
std::string NumberText(double value);

}  // namespace tessary
