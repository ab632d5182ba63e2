#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "format/format_coord.h"
#include "posting/toolpath_sink.h"

namespace tessary {

// A coordinate as its text says it, in ten-thousandths: the number the
// controller reads.
inline std::int64_t CoordUnits(float value) {
  // value x 10000 is exact in double; adding and taking away 1.5 x 2^52
  // rounds it to the nearest integer, ties to even, as the text does.
  constexpr double kShift = 6755399441055744.0;
  const double scaled = (static_cast<double>(value) * 10000.0 + kShift) - kShift;
  if (std::fabs(scaled) < 1e7) return static_cast<std::int64_t>(scaled);
  // From 1000 on the text keeps seven significant digits: read it back.
  char text[kCoordTextMax];
  const int length = FormatCoord(value, text);
  std::int64_t units = 0;
  int places = -1;
  for (int i = 0; i < length; ++i) {
    if (text[i] == '.') {
      places = 0;
    } else if (text[i] != '-') {
      units = units * 10 + (text[i] - '0');
      if (places >= 0) ++places;
    }
  }
  for (int p = places < 0 ? 0 : places; p < 4; ++p) units *= 10;
  return text[0] == '-' ? -units : units;
}

// The tolerance in ten-thousandths, rounded down so no point is left more
// than the tolerance asked for.
inline std::int64_t ToleranceUnits(double tolerance) {
  return tolerance > 0 ? static_cast<std::int64_t>(std::floor(tolerance * 10000.0 + 1e-6)) : 0;
}

// Leaves out feed points along a pass where the straight move that
// replaces them passes no lower than each of them and at most the
// tolerance above it, as the coordinates are written: the simplified
// toolpath never cuts deeper than the full one and leaves at most the
// tolerance more material. The first and last points of a pass are kept.
//
// Streaming, one pass at a time with one point held back: from the last
// point kept (the anchor), every left-out point P bounds the slope of the
// move to its end, dz / distance along the pass, to
//   [(P.z - A.z) / t, (P.z - A.z + T) / t];
// the window of slopes is the meet of those bounds, and a new point may
// end the move only when its own slope lies in the window. Exact in whole
// ten-thousandths. Passes in X keep their Y and passes in Y their X; a
// point off that line is kept.
template <class Sink>
class Simplifier {
 public:
  Simplifier(Sink& sink, double tolerance) : sink_(sink), t_(ToleranceUnits(tolerance)) {}

  void Add(const Move& move) {
    if (move.kind == Move::kRapid) {
      Finish();
      sink_.Add(move);
      return;
    }
    const Point n = PointOf(move);
    if (!have_anchor_) {
      Keep(move, n);
      return;
    }
    if (!have_held_) {
      Hold(move, n);
      return;
    }
    // Leave the held point out if the new one can end the move.
    const std::int64_t th = Distance(held_point_), tn = Distance(n);
    const std::int64_t dh = held_point_.z - anchor_.z;
    Slope lo{dh, th}, hi{dh + t_, th};
    if (!empty_) {
      if (Less(lo, lo_)) lo = lo_;
      if (Less(hi_, hi)) hi = hi_;
    }
    const Slope s{n.z - anchor_.z, tn};
    const bool along = n.across == anchor_.across && held_point_.across == anchor_.across;
    if (along && th > 0 && tn > th && !Less(s, lo) && !Less(hi, s)) {
      lo_ = lo;
      hi_ = hi;
      empty_ = false;
      held_ = move;
      held_point_ = n;
      ++dropped_;
      return;
    }
    Keep(held_, held_point_);
    Hold(move, n);
  }

  // Ends the pass under way: its last point is kept.
  void Finish() {
    if (have_held_) Keep(held_, held_point_);
    have_anchor_ = have_held_ = false;
  }

  long long Dropped() const { return dropped_; }

 private:
  struct Point {
    std::int64_t along, across, z;
  };
  struct Slope {
    std::int64_t dz, t;  // dz / t, t > 0
  };
  static bool Less(const Slope& a, const Slope& b) { return a.dz * b.t < b.dz * a.t; }

  static Point PointOf(const Move& move) {
    const bool along_x = (move.words & kWordX) != 0;
    return {CoordUnits(along_x ? move.x : move.y), CoordUnits(along_x ? move.y : move.x), CoordUnits(move.z)};
  }
  std::int64_t Distance(const Point& p) const { return std::llabs(p.along - anchor_.along); }

  void Hold(const Move& move, const Point& p) {
    held_ = move;
    held_point_ = p;
    have_held_ = true;
    empty_ = true;
  }

  // Passes the move on, naming Z when it differs from the last one written.
  void Keep(const Move& move, const Point& p) {
    Move out = move;
    out.words = static_cast<std::uint8_t>(move.words & (kWordX | kWordY));
    if (!have_anchor_ || move.z != last_z_) out.words |= kWordZ;
    last_z_ = move.z;
    if (out.words != 0) sink_.Add(out);  // a move that names nothing goes nowhere
    anchor_ = p;
    have_anchor_ = true;
    have_held_ = false;
  }

  Sink& sink_;
  const std::int64_t t_;
  bool have_anchor_ = false, have_held_ = false, empty_ = true;
  Point anchor_{}, held_point_{};
  Move held_{};
  float last_z_ = 0;
  Slope lo_{}, hi_{};
  long long dropped_ = 0;
};

}  // namespace tessary
