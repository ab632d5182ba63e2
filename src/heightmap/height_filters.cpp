#include "heightmap/height_filters.h"

#include <cmath>

#include "model/job_settings.h"

namespace tessary {

float FilterHeight(int filter, float z) {
  const double t = z;
  switch (filter) {
    case kHeightSquared:
      return static_cast<float>(t * t);
    case kInvertHeight:
      return static_cast<float>(1 - t);
    case kTopBottomAmp:
      // Above the middle up towards 1, below it down towards 0; exactly one
      // half (and anything that compares neither way) becomes one half.
      if (t > 0.5) return static_cast<float>(std::sqrt(t));
      if (t < 0.5) return static_cast<float>(t * t);
      return 0.5f;
    case kHeightRooted:
      return static_cast<float>(std::sqrt(t));
  }
  return z;
}

void ApplyHeightFilter(Grid<Vertex>& vmap, int filter) {
  Vertex* v = vmap.Data();
  for (std::size_t k = 0; k < vmap.Size(); ++k) v[k].z = FilterHeight(filter, v[k].z);
}

}  // namespace tessary
