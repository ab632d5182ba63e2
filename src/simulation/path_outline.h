#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/path_point.h"
#include "simulation/stock.h"

namespace tessary {

// The outline of a toolpath for drawing, in bounded memory whatever the
// number of moves: every move's end while they fit within `most` points,
// then every second, fourth ... move's end, always keeping where the
// moves turn from feeds to rapids and back and where the cutter is lifted,
// so that the rapids are drawn where they run. (A path that turns at
// nearly every move may fill the room with its turns; its outline then
// ends there.)
class PathOutline {
 public:
  explicit PathOutline(std::size_t most = 0) : most_(most) {}

  void Add(bool rapid, const Point3& to) {
    if (most_ != 0 && !full_) Record(rapid, to);
  }
  // The cutter leaves the work for a place not known; the next point
  // starts a new line.
  void Lift() { lifted_ = true; }
  // Keeps the last move's end, once the moves are all in.
  void Close();

  const std::vector<PathPoint>& Points() const { return points_; }
  // Moves per point kept, away from the turns.
  std::size_t Stride() const { return stride_; }

 private:
  void Record(bool rapid, const Point3& to);
  void Keep(const PathPoint& point);
  void Halve();

  std::size_t most_;
  std::size_t stride_ = 1;
  unsigned long long seen_ = 0;
  bool lifted_ = true;
  bool full_ = false;  // the turns alone filled the room
  bool last_kept_ = true;
  PathPoint last_;
  std::vector<PathPoint> points_;
};

}  // namespace tessary
