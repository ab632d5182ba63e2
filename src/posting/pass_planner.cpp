#include "posting/pass_planner.h"

namespace tessary {

PassPlanner::PassPlanner(const Grid<Vertex>& grid, const bool (&dirs)[kDirBoxCount], const ZSettings& z)
    : grid_(grid), z_(z) {
  for (int d = 0; d < kDirBoxCount; ++d) {
    if (!dirs[d]) continue;
    direction_[directions_++] = d;
    pass_count_ += (d == kCutUp || d == kCutDown ? grid.MaxI() : grid.MaxJ()) + 1;
  }
}

PassPlanner::Pass PassPlanner::Locate(int pass) const {
  const int nx = grid_.MaxI(), ny = grid_.MaxJ();
  const auto stride = static_cast<std::ptrdiff_t>(grid_.Stride());
  for (int k = 0; k < directions_; ++k) {
    const int d = direction_[k];
    const int passes = (d == kCutUp || d == kCutDown ? nx : ny) + 1;
    if (pass >= passes) {
      pass -= passes;
      continue;
    }
    switch (d) {
      case kCutUp:
        return {&grid_(pass, 0), 1, ny + 1, true};
      case kCutDown:
        return {&grid_(pass, ny), -1, ny + 1, true};
      case kCutLeft:
        return {&grid_(0, pass), stride, nx + 1, false};
      default:
        return {&grid_(nx, pass), -stride, nx + 1, false};
    }
  }
  return {nullptr, 0, 0, false};
}

}  // namespace tessary
