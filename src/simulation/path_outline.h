#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "simulation/stock.h"

namespace tessary {

// A point of a toolpath's outline: where a move ended, and how the line to
// it from the point before is drawn (a feed, a rapid, or none: the cutter
// was lifted, or this is the first point).
struct OutlinePoint {
  enum Kind : std::uint8_t { kFeed, kRapid, kStart };
  float x = 0, y = 0, z = 0;
  Kind kind = kStart;
};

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

  void Add(bool rapid, const Point3& to);
  // The cutter leaves the work for a place not known; the next point
  // starts a new line.
  void Lift() { lifted_ = true; }
  // Keeps the last move's end, once the moves are all in.
  void Close();

  const std::vector<OutlinePoint>& Points() const { return points_; }
  // Moves per point kept, away from the turns.
  std::size_t Stride() const { return stride_; }

 private:
  void Keep(const OutlinePoint& point);
  void Halve();

  std::size_t most_;
  std::size_t stride_ = 1;
  unsigned long long seen_ = 0;
  bool lifted_ = true;
  bool full_ = false;  // the turns alone filled the room
  bool last_kept_ = true;
  OutlinePoint last_;
  std::vector<OutlinePoint> points_;
};

}  // namespace tessary
