/*
 * Adds up the time of a chain of straight moves in two ways, by length over feed and by a plan
 * with ramps and corner speeds. Add queues each move that can be timed as a block whose entry
 * speed is capped by the corner before it. Plan then settles speeds backward, times the settled
 * blocks forward through BlockSeconds and drops them from the queue. Speeds are carried as
 * squares, since a ramp of length d changes the square by 2 * a * d. Blocks still queued are
 * missing from the planned total until Finish or Dwell runs.
 */
#include "simulation/motion_time.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessary {
namespace {

// A quarter of the maximum can still be doubled without becoming infinite.
constexpr double kLarge = std::numeric_limits<double>::max() / 4;

}  // namespace

// Needs a and vn_sqr above zero. With d = 10, a = 10, rest at both ends and vn = 5, each ramp
// takes 1.25 mm and 0.5 s, and the other 7.5 mm cruise for 1.5 s, 2.5 s in all.
double BlockSeconds(double d, double a, double v0_sqr, double v1_sqr, double vn_sqr) {
  const double speed_up = (vn_sqr - v0_sqr) / (2 * a), slow_down = (vn_sqr - v1_sqr) / (2 * a);
  const double v0 = std::sqrt(v0_sqr), v1 = std::sqrt(v1_sqr);
  if (speed_up + slow_down <= d) {
    const double vn = std::sqrt(vn_sqr);
    return (vn - v0) / a + (vn - v1) / a + (d - speed_up - slow_down) / vn;
  }
  // No cruise: up to the peak where both ramps meet, then down.
  const double peak = std::sqrt(std::max({(2 * a * d + v0_sqr + v1_sqr) / 2, v0_sqr, v1_sqr}));
  // The peak is never below v0 or v1, so neither ramp's time can be negative.
  return (peak - v0) / a + (peak - v1) / a;
}

MotionTime::MotionTime(const MachineSettings& machine, double unit_mm) : machine_(machine), unit_mm_(unit_mm) {}

// An axis carries only its share of the motion, so its limit is divided by that share and the
// tightest wins. Limits of 10 along (0.6, 0.8, 0) give min(16.7, 12.5) = 12.5.
double MotionTime::AxisLimit(const double (&limits)[3], const double (&unit)[3]) const {
  double limit = kLarge;
  for (int axis = 0; axis < 3; ++axis)
    if (unit[axis] != 0) limit = std::min(limit, limits[axis] / std::abs(unit[axis]));
  return limit;
}

void MotionTime::Add(bool rapid, const Point3& from, const Point3& to, double feed) {
  const double delta[3] = {(to.x - from.x) * unit_mm_, (to.y - from.y) * unit_mm_, (to.z - from.z) * unit_mm_};
  const double length = std::sqrt(delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2]);
  // The negated test also turns away NaN. A skipped move leaves the previous direction alone, so
  // the next corner is measured across it.
  if (!(length > 0)) return;
  const double rate = rapid ? machine_.rapid_rate : feed * unit_mm_;  // mm/min
  if (!(rate > 0)) {
    ++untimed_;  // no feed: the move cannot be timed
    return;
  }
  simple_ += length / rate * 60;

  const double unit[3] = {delta[0] / length, delta[1] / length, delta[2] / length};
  double max_rate[3];
  for (int axis = 0; axis < 3; ++axis) max_rate[axis] = machine_.max_rate[axis] / 60;  // mm/s
  const double limit = AxisLimit(max_rate, unit);
  const double nominal = rapid ? limit : std::min(limit, feed * unit_mm_ / 60);
  if (!(nominal > 0)) return;  // a machine that cannot move that way
  Block block;
  block.length = length;
  block.accel = AxisLimit(machine_.accel, unit);
  block.nominal_sqr = nominal * nominal;

  double junction_sqr = 0;
  if (have_previous_) {
    // The sign makes straight on -1, a right angle 0 and a reversal 1.
    const double cos_theta = -(previous_unit_[0] * unit[0] + previous_unit_[1] * unit[1] + previous_unit_[2] * unit[2]);
    if (cos_theta > 0.999999) {
      junction_sqr = 0;  // a reversal stops
    } else if (cos_theta < -0.999999) {
      junction_sqr = kLarge;  // straight on
    } else {
      // Near-straight joins were taken out above, which keeps turn_length and 1 - sin_half off
      // zero.
      double turn[3] = {unit[0] - previous_unit_[0], unit[1] - previous_unit_[1], unit[2] - previous_unit_[2]};
      const double turn_length = std::sqrt(turn[0] * turn[0] + turn[1] * turn[1] + turn[2] * turn[2]);
      for (double& t : turn) t /= turn_length;
      const double accel = AxisLimit(machine_.accel, turn);
      const double sin_half = std::sqrt(0.5 * (1 - cos_theta));
      // For a right angle from X to Y with limits of 10 and a deviation of 0.01, accel is 14.14
      // and sin_half 0.707, giving 0.341, or about 0.58 mm/s.
      junction_sqr = accel * machine_.junction_deviation * sin_half / (1 - sin_half);
    }
  }
  block.max_entry_sqr = std::min({junction_sqr, previous_nominal_sqr_, block.nominal_sqr});
  if (!have_previous_) block.max_entry_sqr = 0;
  block.entry_sqr = 0;
  blocks_.push_back(block);
  for (int axis = 0; axis < 3; ++axis) previous_unit_[axis] = unit[axis];
  previous_nominal_sqr_ = block.nominal_sqr;
  have_previous_ = true;
  if (blocks_.size() >= plan_at_) Plan(false);
}

// Forgetting the previous move makes the next one start from rest.
void MotionTime::Finish() {
  Plan(true);
  have_previous_ = false;
  previous_nominal_sqr_ = 0;
}

void MotionTime::Dwell(double seconds) {
  Finish();
  planned_ += seconds;
  simple_ += seconds;
}

void MotionTime::Plan(bool final) {
  if (blocks_.empty()) return;
  // Backward from a stop after the last block held.
  const std::size_t n = blocks_.size();
  double exit_sqr = 0;
  std::size_t settled = final ? n : 0;  // blocks whose speeds nothing to come can change
  for (std::size_t k = n; k-- > 0;) {
    Block& b = blocks_[k];
    const double reachable = exit_sqr + 2 * b.accel * b.length;
    b.entry_sqr = std::min(b.max_entry_sqr, reachable);
    // The pass assumes a stop at the end, the slowest case, so later moves can only raise
    // reachable. An entry already at its own cap is therefore final, and so are the blocks before
    // it; block k itself stays queued because its exit may still change.
    if (!final && settled == 0 && k > 0 && b.max_entry_sqr <= reachable) settled = k;
    exit_sqr = b.entry_sqr;
  }
  // Forward over the settled blocks, from the speed the last one left at.
  double entry_sqr = start_sqr_;
  for (std::size_t k = 0; k < settled; ++k) {
    const Block& b = blocks_[k];
    const double next_sqr = k + 1 < n ? blocks_[k + 1].entry_sqr : 0;
    // The backward pass made sure the machine can slow down in time; this also limits the exit to
    // what it can speed up to. From rest, 0.1 mm at 10 mm/s^2 allows a square of 2, even if the
    // next entry permits 9.
    const double exit = std::min(next_sqr, entry_sqr + 2 * b.accel * b.length);
    const double entry = std::min(entry_sqr, b.entry_sqr);
    planned_ += BlockSeconds(b.length, b.accel, entry, exit, b.nominal_sqr);
    entry_sqr = exit;
  }
  blocks_.erase(blocks_.begin(), blocks_.begin() + static_cast<std::ptrdiff_t>(settled));
  start_sqr_ = final ? 0 : entry_sqr;
  // Waiting for the queue to double keeps repeated backward passes cheap when few blocks settle.
  plan_at_ = std::max<std::size_t>(64, 2 * blocks_.size());
}

}  // namespace tessary
