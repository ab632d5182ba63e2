#include "simulation/path_outline.h"

#include <utility>

namespace tessary {

void PathOutline::Record(bool rapid, const Point3& to) {
  PathPoint point{static_cast<float>(to.x), static_cast<float>(to.y), static_cast<float>(to.z),
                  lifted_ ? PathPoint::kStart
                  : rapid ? PathPoint::kRapid
                          : PathPoint::kFeed};
  lifted_ = false;
  ++seen_;
  // A turn from feeds to rapids or back keeps where it turns and where it
  // goes, so that each kind's lines end where they do.
  const bool turns = point.kind == PathPoint::kStart || points_.empty() || point.kind != last_.kind;
  if (turns && !last_kept_ && !points_.empty()) Keep(last_);
  last_ = point;
  last_kept_ = turns || seen_ % stride_ == 0;
  if (last_kept_) Keep(point);
}

void PathOutline::Close() {
  if (!last_kept_ && !full_) Keep(last_);
  last_kept_ = true;
}

void PathOutline::Keep(const PathPoint& point) {
  points_.push_back(point);
  if (points_.size() > most_) Halve();
}

// Every other point, keeping the turns and the starts and the points just
// before them; the stride doubles. Where the turns alone fill the room, the
// points past it are dropped and no more are kept.
void PathOutline::Halve() {
  std::vector<PathPoint> kept;
  kept.reserve(most_ / 2 + 1);
  for (std::size_t k = 0; k < points_.size(); ++k) {
    const bool turn =
        k == 0 || points_[k].kind != points_[k - 1].kind || points_[k].kind == PathPoint::kStart;
    const bool before_turn = k + 1 < points_.size() && (points_[k + 1].kind != points_[k].kind ||
                                                        points_[k + 1].kind == PathPoint::kStart);
    if (turn || before_turn || k % 2 == 0 || k + 1 == points_.size()) kept.push_back(points_[k]);
  }
  if (kept.size() > most_) {
    kept.resize(most_);
    full_ = true;
  }
  points_ = std::move(kept);
  stride_ *= 2;
}

}  // namespace tessary
