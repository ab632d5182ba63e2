/*
 * Numbers the passes of the chosen directions in one sequence and turns a number back into a walk
 * over grid vertices. Locate works from the constructor's direction list alone, so passes can be
 * asked for in any order.
 */
#include "posting/pass_planner.h"

namespace tessary {

PassPlanner::PassPlanner(const Grid<Vertex>& grid, const bool (&dirs)[kDirBoxCount], const ZSettings& z,
                         const LinkClearance* links)
    : grid_(grid), z_(z), links_(links) {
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
    // If up is followed by left on a grid with nx 4, up takes 5 passes, so pass 6 becomes left's
    // pass 1.
    if (pass >= passes) {
      pass -= passes;
      continue;
    }
    Pass p;
    switch (d) {
      case kCutUp:
        p = {&grid_(pass, 0), 1, ny + 1, true, false};
        break;
      case kCutDown:
        p = {&grid_(pass, ny), -1, ny + 1, true, false};
        break;
      case kCutLeft:
        p = {&grid_(0, pass), stride, nx + 1, false, false};
        break;
      default:
        p = {&grid_(nx, pass), -stride, nx + 1, false, false};
        break;
    }
    if (links_ != nullptr) {
      // Parity counts within the direction, so each direction's pass 0 stays unreversed and
      // unlinked. Moving first needs the old step, hence before the negation.
      if (pass % 2 == 1) {  // back the other way
        p.first += p.step * (p.count - 1);
        p.step = -p.step;
      }
      p.linked = pass > 0;
    }
    return p;
  }
  return {nullptr, 0, 0, false, false};
}

}  // namespace tessary
