/*
 * Scales heights between ratios and length units and works out compensated heights one vertex at a
 * time. VmapToNorm puts both grids in length units, CompensateVertex reads Vmap alone, and
 * VmapToRatio scales what VmapNorm holds back into Vmap. Results belong in VmapNorm until the pass
 * ends: written into Vmap earlier, they would feed raised heights into neighbouring windows.
 */
#include "heightmap/compensation.h"

#include <algorithm>
#include <cmath>

#include "format/number_text.h"
#include "model/working_state.h"

namespace tessary {

void VmapToNorm(WorkingState& state, double z_range) {
  Grid<Vertex>& vmap = state.Vmap;
  Grid<Vertex> norm;
  norm.Resize(vmap.MaxI(), vmap.MaxJ());
  for (int i = 0; i <= vmap.MaxI(); ++i) {
    Vertex* from = vmap.Column(i);
    Vertex* to = norm.Column(i);
    for (int j = 0; j <= vmap.MaxJ(); ++j) {
      const float z = static_cast<float>(static_cast<double>(from[j].z) * z_range);
      to[j] = Vertex{from[j].x, from[j].y, z};
      from[j].z = z;
    }
  }
  state.VmapNorm = std::move(norm);
}

void VmapToRatio(WorkingState& state, double z_range) {
  const double inverse = 1 / z_range;
  // The smaller bounds keep both accesses inside their grids if the shapes differ; Vmap heights
  // beyond them stay as they are.
  const int max_i = std::min(state.Vmap.MaxI(), state.VmapNorm.MaxI());
  const int max_j = std::min(state.Vmap.MaxJ(), state.VmapNorm.MaxJ());
  for (int i = 0; i <= max_i; ++i) {
    Vertex* to = state.Vmap.Column(i);
    const Vertex* from = state.VmapNorm.Column(i);
    for (int j = 0; j <= max_j; ++j) to[j].z = static_cast<float>(static_cast<double>(from[j].z) * inverse);
  }
}

bool HeightsFitZRange(const Grid<Vertex>& vmap, double z_range) {
  const Vertex* v = vmap.Data();
  // Heights already infinite or NaN are passed over, so only overflow caused by the scaling
  // counts: 1e30 x 1e10 is too large for a single and gives false.
  for (std::size_t k = 0; k < vmap.Size(); ++k)
    if (std::isfinite(v[k].z) && !std::isfinite(static_cast<float>(static_cast<double>(v[k].z) * z_range)))
      return false;
  return true;
}

int WindowHalfWidth(float reach, float step_x, float step_y, int limit) {
  const float s = step_x < step_y ? step_x : step_y;
  // Reach 5 with steps 2 and 4 gives 2.5, which rounds to 2, and adding 1 makes 3; a limit of 2
  // then cuts it to 2.
  const float quotient = static_cast<float>(static_cast<double>(reach) / static_cast<double>(s));
  const double n = std::nearbyint(static_cast<double>(quotient)) + 1;
  if (!(n >= 0)) return n < 0 ? 0 : limit;  // NaN only from 0 / 0: take all
  // Compared as doubles before the cast, so an infinite quotient from a zero step yields limit
  // instead of an invalid int.
  return n < limit ? static_cast<int>(n) : limit;
}

int WindowHalfWidth(const Cutter& cutter, float step_x, float step_y, int limit) {
  return WindowHalfWidth(cutter.Reach(), step_x, step_y, limit);
}

Vertex VertexOrVoid(const WorkingState& state, int a, int b) {
  if (a >= 0 && a <= state.Vmap.MaxI() && b >= 0 && b <= state.Vmap.MaxJ()) return state.Vmap(a, b);
  return Vertex{static_cast<float>(static_cast<double>(state.StepX) * a),
                static_cast<float>(static_cast<double>(state.StepY) * b), kVoidHeight};
}

float ContactHeight(const Vertex& v, const Cutter& cutter, float x, float y) {
  const float lift = cutter.Lift(SquaredDistance(v, x, y));
  // Written as a negation so that a NaN lift also counts as out of reach.
  if (!(lift < kOutOfReach)) return kVoidHeight;
  return static_cast<float>(static_cast<double>(v.z) - static_cast<double>(lift));
}

float BallContactHeight(const Vertex& v, const BallCutter& ball) {
  return ContactHeight(v, ball.Profile(), ball.x, ball.y);
}

float CompensateVertex(const WorkingState& state, int i, int j, const Cutter& cutter) {
  const Grid<Vertex>& vmap = state.Vmap;
  const int n = WindowHalfWidth(cutter, state.StepX, state.StepY, std::max(vmap.MaxI(), vmap.MaxJ()));
  const Vertex& centre = vmap(i, j);
  float best = centre.z;
  // n is at most the larger bound, so these neither overflow nor leave the grid.
  const int a_first = std::max(0, i - n), a_last = n > vmap.MaxI() - i ? vmap.MaxI() : i + n;
  const int b_first = std::max(0, j - n), b_last = n > vmap.MaxJ() - j ? vmap.MaxJ() : j + n;
  for (int a = a_first; a <= a_last; ++a) {
    const Vertex* column = vmap.Column(a);
    for (int b = b_first; b <= b_last; ++b) {
      const float lift = cutter.Lift(SquaredDistance(column[b], centre.x, centre.y));
      if (!(lift < kOutOfReach)) continue;
      const float h = static_cast<float>(static_cast<double>(column[b].z) - static_cast<double>(lift));
      // Strictly greater, so a NaN contact height never wins and the first of equal values stays,
      // which settles the sign of a zero result.
      if (h > best) best = h;
    }
  }
  return best;
}

std::string ProgressText(long long k, long long total) {
  // For k = 1 of 3, p is about 33.33333, hundredths becomes 3333 and NumberText receives 33.33.
  const float p = static_cast<float>((100.0 / static_cast<double>(total)) * static_cast<double>(k));
  // Two decimal places, ties to the even last digit; p x 100 is exact.
  const double hundredths = std::nearbyint(static_cast<double>(p) * 100);
  return "Performing cutter comensation:" + NumberText(hundredths / 100) + "%";
}

}  // namespace tessary
