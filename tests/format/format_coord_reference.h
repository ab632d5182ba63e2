#pragma once

// The coordinate text rule done the plain way, with the C library's "%.7g"
// for the seven significant digits (which rounds the exact binary value,
// ties to even). FormatCoord must give the same bytes for every value.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace tessary::testing {

inline std::optional<std::string> ReferenceFormatCoord(float value) {
  const double nearest = std::nearbyint(value);
  if (!(nearest >= -32768 && nearest <= 32767)) return std::nullopt;
  const bool whole = static_cast<float>(static_cast<std::int16_t>(nearest)) == value;
  const float r = static_cast<float>(std::nearbyint(static_cast<double>(value) * 10000.0) / 10000.0);
  char text[64];
  std::snprintf(text, sizeof text, "%.7g", static_cast<double>(r));
  std::string result = std::strcmp(text, "-0") == 0 ? "0" : text;
  if (whole) result += '.';
  return result;
}

}  // namespace tessary::testing
