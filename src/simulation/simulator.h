#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/messages.h"
#include "posting/toolpath_sink.h"
#include "simulation/motion_time.h"
#include "simulation/path_outline.h"
#include "simulation/stock.h"

namespace tessary {

// The largest stock field the simulation takes: 256 MiB of heights (64 Mi
// cells). A part that would need more at the asked resolution gets fewer
// cells per grid step, down to kMinResolution; beyond that it is refused.
inline constexpr std::size_t kStockMemoryLimit = std::size_t{256} << 20;
inline constexpr int kMinResolution = 2;
inline constexpr int kDefaultResolution = 4;
inline constexpr int kMaxResolution = 16;  // asked for at most

// What the stock covers: the part's grid (its lower left point, steps and
// cuts) widened on every side by the cutter's reach.
struct StockLayout {
  double left = 0, bottom = 0;   // grid point (0, 0)
  double step_x = 0, step_y = 0; // between grid points
  int cuts_x = 0, cuts_y = 0;    // the grid's upper indices (GridNX, GridNY)
  double radius = 0;             // the ball's
  float top = 0;                 // Z Stock Top
  int resolution = kDefaultResolution;  // cells per grid step on each axis, asked for
  std::size_t memory_limit = kStockMemoryLimit;
};

// The field of a layout: the cell of grid point (i, j) is (margin_x + i *
// resolution, margin_y + j * resolution).
struct StockPlan {
  double x0 = 0, y0 = 0, hx = 0, hy = 0;
  int columns = 0, rows = 0;
  int resolution = 0;  // as used, after the memory cap
  int margin_x = 0, margin_y = 0;
};

// The plan of a layout; nullopt when even kMinResolution needs more than
// the memory limit.
std::optional<StockPlan> PlanStock(const StockLayout& layout);

// A rapid that cut the stock.
struct RapidCut {
  long long move = 0;  // its line in the toolpath file (or, when not given, the move's number from 1)
  float depth = 0;     // how far it lowered the stock at most
};

struct PathFigures {
  long long feed_moves = 0, rapid_moves = 0;
  double feed_length = 0, rapid_length = 0;
  long long rapid_cuts = 0;
  RapidCut first_rapid_cut, deepest_rapid_cut;
  long long retracts = 0, first_retract_line = 0;  // Lift()s, and the line of the first
  // A file's first feed move made before it named a feed rate (0: none
  // was), and the job's feed rate, at which such moves are timed.
  long long first_unfed_line = 0;
  double assumed_feed = 0;
  double feed_seconds = 0, planned_seconds = 0;
  long long untimed_moves = 0;  // feed moves with no feed rate, left out of the times
};

struct SimulationOptions {
  unsigned threads = 0;  // 0: every hardware thread
  double feed = 0;       // length units per minute, until a move says otherwise
  double unit_mm = 25.4; // millimetres per length unit
  MachineSettings machine;
  // Moves held before they are swept; the first batch holds 32768 at most.
  std::size_t moves_per_batch = 1 << 18;
  // true: feed moves swept tile by tile (SweepTiled); false: each move by
  // SweepRows over bands of rows, the plain way. The same bits either way.
  bool tiled = true;
  // When given, a stop it asks for ends the sweeping within a row of a
  // bucket's tiles or a band of rows; the stock is then incomplete. It is
  // asked from the background sweep too, so it must last until Finish()
  // or WaitForSweep() has returned (or the simulator is gone).
  const Progress* stop = nullptr;
  // The most points the outline of the moves keeps (Outline()); 0 keeps
  // none.
  std::size_t outline_points = 0;
};

// Sweeps the cutter along every move it is given, each a straight segment
// from where the last one ended (the first is the ball set down at its
// end). Feed moves are held in a batch of bounded size and swept together
// on several threads; the lowest point over a cell does not depend on the
// order of the moves, so the result is the same bits whatever the threads
// and the order. A full batch is swept in the background while the next
// one is gathered (two batches at most are held). A rapid that comes below
// the stock top is swept on its own, in its place among the moves, to see
// whether it cuts, once everything before it is swept. The time estimate
// takes the moves of a batch on a thread of its own while the batch is
// swept. Memory is the stock field plus two batches.
class Simulator final : public ToolpathSink {
 public:
  // A ball of the given radius.
  Simulator(const StockPlan& plan, double radius, float top, const SimulationOptions& options = {});
  // Any cutter; a ball sweeps as the one above of its radius.
  Simulator(const StockPlan& plan, const Cutter& cutter, float top, const SimulationOptions& options = {});

  void Add(const Move& move) override { AddMove(move.kind == Move::kRapid, {move.x, move.y, move.z}, 0); }
  // A move with its line (0: number it by its place among the moves);
  // feed, when positive, changes the feed rate from this move on.
  void AddMove(bool rapid, const Point3& to, long long line, double feed = 0);
  // A dwell: the machine stops and waits.
  void Dwell(double seconds);
  // The cutter leaves the work straight up, to a height not given (a
  // retract at line): the machine stops, and the next move sets the cutter
  // down again as the first move does (nothing between is swept or timed).
  void Lift(long long line);
  // A move to a point not known (a file's move before it has named every
  // axis, or after a retract): counted with the moves, with no length, and
  // neither swept nor timed.
  void CountUnplaced(bool rapid);
  // A rapid straight up to height z from where the last move ended (a
  // dialect's closing lift), at line; nothing while the cutter is not down.
  void RapidUpTo(double z, long long line) {
    if (started_) AddMove(true, {at_.x, at_.y, z}, line);
  }
  // Sweeps what is held and closes the time estimate; the stock and the
  // figures are final after it.
  void Finish();

  // The stock, final once Finish() has returned.
  const StockField& Stock() const { return stock_; }
  // Starts from the heights another simulator left on the same plan (a
  // roughing pass before this finishing one), before any move is added.
  void StartFrom(const StockHeights& heights) { stock_.z = heights; }
  // Waits for the batch being swept in the background, if any, without
  // finishing; what went wrong there is passed on by the next move,
  // dwell or Finish(). A simulator dropped before Finish() waits for it
  // too, but its options' stop must last until then.
  void WaitForSweep() {
    if (behind_.joinable()) behind_.join();
  }
  // Hands the stock's heights over, after Finish(); this simulator is done
  // with them.
  StockHeights TakeHeights() {
    Settle();
    return std::move(stock_.z);
  }
  const StockPlan& Plan() const { return plan_; }
  const PathFigures& Figures() const { return figures_; }
  // The moves' outline, for drawing, when the options asked for one.
  const PathOutline& Outline() const { return outline_; }

 private:
  // A move for the time estimate, which takes every move in order, each
  // from where the one before it ended.
  struct TimedMove {
    Point3 to;
    double feed;
    bool rapid;
  };
  // Sweeps what is held; a full batch of feed moves in the background when
  // asked, anything else before it returns.
  void Sweep(bool in_background = false);
  void SweepHeld();
  // Feed moves from[k] to to[k], tile by tile, on every thread asked for.
  void SweepTiledNow(const std::vector<Point3>& from, const std::vector<Point3>& to);
  unsigned Threads() const;
  // Waits for the batch swept in the background, if any, and passes on
  // what went wrong there.
  void Settle();
  void TimeMoves(const std::vector<TimedMove>& moves);

  StockPlan plan_;
  double radius_;  // the reach; the ball's radius
  Cutter cutter_;
  bool ball_;
  float top_;
  SimulationOptions options_;
  StockField stock_;
  MotionTime time_;
  // The moves held for sweeping: from_[k] to to_[k]. A rapid is held on
  // its own, its line in rapid_line_.
  std::vector<Point3> from_, to_;
  bool rapid_held_ = false;
  long long rapid_line_ = 0;
  std::vector<TimedMove> timing_, timing_swept_;  // the moves not yet timed; those being timed
  Point3 timed_at_;                               // where the last move timed ended
  Point3 at_;
  bool started_ = false;
  long long count_ = 0;
  double feed_;
  PathFigures figures_;
  PathOutline outline_;
  bool first_batch_ = true;  // no batch has filled yet
  // The batch swept in the background, its moves timed there too (in
  // timing_swept_), and what it threw; declared last, so that the sweep
  // ends before anything it uses goes.
  std::vector<Point3> swept_from_, swept_to_;
  std::exception_ptr failure_;
  std::jthread behind_;
};

// The brute-force reference: the ball set down at `samples` + 1 evenly
// spaced points of every segment, every cell within reach of each. For the
// tests and the benchmarks only.
void SweepSampled(StockField& stock, const Point3& a, const Point3& b, double r, int samples);
// The same for any cutter, its tip set down along the segment.
void SweepSampled(StockField& stock, const Point3& a, const Point3& b, const Cutter& cutter, int samples);

}  // namespace tessary
