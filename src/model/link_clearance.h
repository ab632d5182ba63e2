#pragma once

namespace tessary {

// How low the cutter may travel straight between two points over the
// relief: the lowest height of its tip at which it touches no point of the
// relief along the whole move. Zig-zag finishing asks it for the short move
// from the end of one pass to the start of the next.
class LinkClearance {
 public:
  virtual ~LinkClearance() = default;
  virtual float SafeHeight(float ax, float ay, float bx, float by) const = 0;
};

}  // namespace tessary
