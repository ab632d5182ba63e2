#pragma once

#include <optional>
#include <string>

namespace tessary {

// Longest text FormatCoord writes ("-32768." and "-1234.567" are 7 and 9).
inline constexpr int kCoordTextMax = 16;

// Values FormatCoord can write: those whose nearest integer (ties to even)
// lies in -32768 ... 32767.
bool CoordInRange(float value);

// The coordinate text of value: at most four decimal places and seven
// significant digits, "." as the point, a trailing "." when value is exactly
// whole. Writes into out (at least kCoordTextMax bytes, not terminated; the
// bytes after the text may be overwritten too) and
// returns the length, or 0 when value is outside the range.
int FormatCoord(float value, char* out);

// The same as a string; nothing when value is outside the range.
std::optional<std::string> FormatCoord(float value);

}  // namespace tessary
