#pragma once

#include <deque>

#include "simulation/stock.h"

namespace tessary {

// The machine as the time estimate sees it, in millimetres whatever the
// job's unit: per axis (X, Y, Z) the acceleration (mm/s^2) and the highest
// rate (mm/min), the junction deviation (mm) that sets the speed through a
// corner, and the rate of a rapid for the estimate from length and feed
// alone (mm/min). The defaults are those of a common hobby controller.
struct MachineSettings {
  double accel[3] = {10, 10, 10};
  double max_rate[3] = {500, 500, 500};
  double junction_deviation = 0.01;
  double rapid_rate = 500;
};

// Machining time two ways, fed one move at a time: length over feed (with
// rapids at the rapid rate), and the time of a planner that accelerates
// and slows down as such a controller does. Each move is a straight block
// with a nominal speed (its feed, or for a rapid the highest rate, each
// limited by the axes' highest rates along it) and an acceleration (the
// axes' limits along it). The speed through the junction of two blocks is
// at most sqrt(a delta sin(theta/2) / (1 - sin(theta/2))), theta the angle
// between them, delta the junction deviation and a the acceleration along
// the change of direction; and at most either block's nominal speed. The
// machine starts and ends at rest. The plan is the fastest one with these
// limits (a backward and a forward pass), worked out over the whole path,
// but holding only the blocks whose speeds the moves to come could still
// change: once a junction runs at its own limit, nothing after it can
// change anything before it.
class MotionTime {
 public:
  // unit_mm: millimetres per length unit of the moves (25.4 for inches).
  MotionTime(const MachineSettings& machine, double unit_mm);

  // A straight move; feed in length units per minute (ignored for rapids).
  void Add(bool rapid, const Point3& from, const Point3& to, double feed);
  // Plans the blocks still held (the machine stops after the last).
  void Finish();
  // The machine stops and waits: both times grow by seconds.
  void Dwell(double seconds);

  double PlannedSeconds() const { return planned_; }
  double FeedSeconds() const { return simple_; }
  // Feed moves of some length with no feed rate to take them at: left out
  // of both times, which then say nothing of the job's.
  long long UntimedMoves() const { return untimed_; }

 private:
  struct Block {
    double length;        // mm
    double accel;         // mm/s^2
    double nominal_sqr;   // (mm/s)^2
    double max_entry_sqr; // (mm/s)^2
    double entry_sqr;     // after the backward pass
  };
  void Plan(bool final);
  double AxisLimit(const double (&limits)[3], const double (&unit)[3]) const;

  MachineSettings machine_;
  double unit_mm_;
  std::deque<Block> blocks_;
  double start_sqr_ = 0;  // entry speed of the first block held
  double previous_unit_[3] = {0, 0, 0};
  double previous_nominal_sqr_ = 0;
  bool have_previous_ = false;
  std::size_t plan_at_ = 64;
  double planned_ = 0, simple_ = 0;
  long long untimed_ = 0;
};

// The time of one block of length d at acceleration a, entered at speed
// sqrt(v0_sqr), left at sqrt(v1_sqr), cruising at most at sqrt(vn_sqr).
double BlockSeconds(double d, double a, double v0_sqr, double v1_sqr, double vn_sqr);

}  // namespace tessary
