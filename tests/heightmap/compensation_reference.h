#pragma once

// Cutter compensation exactly as the recipe reads, one vertex at a time and
// one window position after the other, kept as the measure of the fast
// kernel (tests and benchmarks).

#include <algorithm>
#include <cmath>

#include "model/working_state.h"

namespace tessary::testing {

inline float ReferenceCompensateVertex(const WorkingState& state, int i, int j, float r) {
  const float s = state.StepX < state.StepY ? state.StepX : state.StepY;
  const float quotient = static_cast<float>(static_cast<double>(r) / static_cast<double>(s));
  const long long n = static_cast<long long>(std::nearbyint(quotient)) + 1;
  const Vertex& centre = state.Vmap(i, j);
  float best = centre.z;
  // A void position never raises the result, whatever the heights, so the
  // window's part outside the grid is left out.
  for (long long a = std::max(i - n, 0LL); a <= std::min(i + n, 0LL + state.GridNX); ++a) {
    for (long long b = std::max(j - n, 0LL); b <= std::min(j + n, 0LL + state.GridNY); ++b) {
      const Vertex& v = state.Vmap(static_cast<int>(a), static_cast<int>(b));
      const double dx = static_cast<double>(v.x) - static_cast<double>(centre.x);
      const double dy = static_cast<double>(v.y) - static_cast<double>(centre.y);
      const float d = static_cast<float>(std::sqrt(dx * dx + dy * dy));
      if (!(d < r)) continue;  // out of reach: never raises either
      const double rr = r, dd = d;
      const float lift = static_cast<float>(rr - std::sqrt(rr * rr - dd * dd));
      const float h = static_cast<float>(static_cast<double>(v.z) - static_cast<double>(lift));
      if (h > best) best = h;
    }
  }
  return best;
}

}  // namespace tessary::testing
