#pragma once

#include <cstdint>

namespace tessary {

// A point of a toolpath as it is drawn, where a move ended: the line to it
// from the point before is a feed, a rapid, or none (a new line starts
// here: the first point, or the cutter was lifted).
struct PathPoint {
  enum Kind : std::uint8_t { kFeed, kRapid, kStart };
  float x = 0, y = 0, z = 0;
  Kind kind = kStart;
};

}  // namespace tessary
