#include "simulation/simulator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>

#include "simulation/tile_sweep.h"
#include "simulation/worker_pool.h"

namespace tessary {

namespace {
// Fewer moves than this are swept or timed in place: a thread of their own
// would cost more than it saves.
constexpr std::size_t kThreadedMoves = 4096;
// The first batch is smaller, so that sweeping starts soon and goes on
// while the rest of the moves come in.
constexpr std::size_t kFirstBatch = 1 << 15;
}  // namespace

std::optional<StockPlan> PlanStock(const StockLayout& layout) {
  // A grid of one column or row has no step that way: take the other, or
  // failing both a quarter of the radius.
  double step_x = layout.step_x > 0 ? layout.step_x : layout.step_y;
  double step_y = layout.step_y > 0 ? layout.step_y : layout.step_x;
  if (!(step_x > 0)) step_x = step_y = layout.radius > 0 ? layout.radius : 1;
  for (int resolution = std::max(layout.resolution, kMinResolution); resolution >= kMinResolution; --resolution) {
    StockPlan plan;
    plan.resolution = resolution;
    plan.hx = step_x / resolution;
    plan.hy = step_y / resolution;
    // One cell beyond the reach on every side; counted in double until
    // they are known to fit (a cutter far wider than the part's steps, or
    // a reach that is no number, never does).
    const double margin_x = std::ceil(layout.radius / plan.hx) + 1;
    const double margin_y = std::ceil(layout.radius / plan.hy) + 1;
    const double columns = 2.0 * margin_x + static_cast<double>(layout.cuts_x) * resolution + 1;
    const double rows = 2.0 * margin_y + static_cast<double>(layout.cuts_y) * resolution + 1;
    if (!(columns * rows * sizeof(float) <= static_cast<double>(layout.memory_limit)) || !(columns <= 1e9) ||
        !(rows <= 1e9))
      continue;
    plan.margin_x = static_cast<int>(margin_x);
    plan.margin_y = static_cast<int>(margin_y);
    plan.columns = static_cast<int>(columns);
    plan.rows = static_cast<int>(rows);
    plan.x0 = layout.left - plan.margin_x * plan.hx;
    plan.y0 = layout.bottom - plan.margin_y * plan.hy;
    return plan;
  }
  return std::nullopt;
}

Simulator::Simulator(const StockPlan& plan, double radius, float top, const SimulationOptions& options)
    : plan_(plan),
      radius_(radius),
      cutter_(Cutter::Ball(static_cast<float>(radius))),
      ball_(true),
      top_(top),
      options_(options),
      time_(options.machine, options.unit_mm),
      feed_(options.feed),
      outline_(options.outline_points) {
  stock_.Reset(plan.x0, plan.y0, plan.hx, plan.hy, plan.columns, plan.rows, top);
  options_.moves_per_batch = std::max<std::size_t>(1, options_.moves_per_batch);
  from_.reserve(options_.moves_per_batch);
  to_.reserve(options_.moves_per_batch);
  timing_.reserve(options_.moves_per_batch);
  timing_swept_.reserve(options_.moves_per_batch);
}

Simulator::Simulator(const StockPlan& plan, const Cutter& cutter, float top, const SimulationOptions& options)
    : Simulator(plan, static_cast<double>(cutter.radius), top, options) {
  cutter_ = cutter;
  ball_ = cutter.shape == Cutter::Shape::kBall;
}

void Simulator::AddMove(bool rapid, const Point3& to, long long line, double feed) {
  ++count_;
  if (feed > 0) feed_ = feed;
  const bool first = !started_;
  const Point3 from = started_ ? at_ : to;
  started_ = true;
  at_ = to;
  const double dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
  const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (rapid) {
    ++figures_.rapid_moves;
    figures_.rapid_length += length;
  } else {
    ++figures_.feed_moves;
    figures_.feed_length += length;
  }
  if (first) timed_at_ = to;
  timing_.push_back({to, feed_, rapid});
  outline_.Add(rapid, to);
  // A ball that never comes below the stock top cuts nothing; straight up
  // (or nowhere) it stays within what it cut where it was.
  const bool cuts = std::min(from.z, to.z) < top_ && (first || to.x != from.x || to.y != from.y || to.z < from.z);
  if (cuts && rapid) {
    Sweep();  // whether it cuts depends on what came before
    from_.push_back(from);
    to_.push_back(to);
    rapid_held_ = true;
    rapid_line_ = line > 0 ? line : count_;
    Sweep();  // on its own
    return;
  }
  if (cuts) {
    from_.push_back(from);
    to_.push_back(to);
  }
  const std::size_t batch = first_batch_ ? std::min(kFirstBatch, options_.moves_per_batch) : options_.moves_per_batch;
  if (from_.size() >= batch || timing_.size() >= batch) {
    first_batch_ = false;
    Sweep(true);
  }
}

void Simulator::Dwell(double seconds) {
  Settle();  // the moves before are timed first
  TimeMoves(timing_);
  timing_.clear();
  time_.Dwell(seconds);
}

void Simulator::Lift(long long line) {
  Dwell(0);
  started_ = false;
  outline_.Lift();
  if (figures_.retracts++ == 0) figures_.first_retract_line = line;
}

void Simulator::CountUnplaced(bool rapid) {
  ++count_;
  ++(rapid ? figures_.rapid_moves : figures_.feed_moves);
}

void Simulator::TimeMoves(const std::vector<TimedMove>& moves) {
  for (const TimedMove& move : moves) {
    time_.Add(move.rapid, timed_at_, move.to, move.feed);
    timed_at_ = move.to;
  }
}

void Simulator::Finish() {
  outline_.Close();
  Sweep();
  time_.Finish();
  figures_.feed_seconds = time_.FeedSeconds();
  figures_.planned_seconds = time_.PlannedSeconds();
  figures_.untimed_moves = time_.UntimedMoves();
}

void Simulator::Settle() {
  WaitForSweep();
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void Simulator::Sweep(bool in_background) {
  Settle();
  // The moves held are timed meanwhile, on a thread of their own when they
  // are many (the estimate takes them in order; nothing else touches it).
  timing_swept_.swap(timing_);
  timing_.clear();
  if (in_background && options_.tiled && !rapid_held_ && from_.size() >= kThreadedMoves) {
    swept_from_.swap(from_);
    swept_to_.swap(to_);
    from_.clear();
    to_.clear();
    from_.reserve(options_.moves_per_batch);
    to_.reserve(options_.moves_per_batch);
    behind_ = std::jthread([this] {
      try {
        std::jthread timer([this] { TimeMoves(timing_swept_); });
        // The result is dropped anyway once a stop is asked for.
        if (!(options_.stop && options_.stop->StopRequested())) SweepTiledNow(swept_from_, swept_to_);
      } catch (...) {
        failure_ = std::current_exception();
      }
      timing_swept_.clear();
      swept_from_.clear();
      swept_to_.clear();
    });
    return;
  }
  {
    std::jthread timer;
    if (timing_swept_.size() >= kThreadedMoves && !from_.empty())
      timer = std::jthread([this] { TimeMoves(timing_swept_); });
    else
      TimeMoves(timing_swept_);
    SweepHeld();
  }
  timing_swept_.clear();
}

unsigned Simulator::Threads() const {
  return options_.threads != 0 ? options_.threads : std::max(1u, std::thread::hardware_concurrency());
}

void Simulator::SweepTiledNow(const std::vector<Point3>& from, const std::vector<Point3>& to) {
  if (ball_)
    SweepTiled(stock_, from, to, radius_, Threads(), options_.stop);
  else
    SweepTiled(stock_, from, to, cutter_, Threads(), options_.stop);
}

void Simulator::SweepHeld() {
  const bool rapid = rapid_held_;
  rapid_held_ = false;
  if (from_.empty()) return;
  if (options_.stop && options_.stop->StopRequested()) {  // the result is dropped anyway
    from_.clear();
    to_.clear();
    return;
  }
  if (options_.tiled && !rapid) {  // feed moves only
    SweepTiledNow(from_, to_);
    from_.clear();
    to_.clear();
    return;
  }
  const int rows = stock_.rows;
  const std::size_t count = from_.size();
  const unsigned threads = std::max(1u, std::min<unsigned>(Threads(), static_cast<unsigned>((rows + 15) / 16)));
  // Bands of rows dealt out in turn, several to each thread, so that a
  // region the moves cut often is shared out.
  const int band = std::max(16, rows / static_cast<int>(threads * 8));
  const int bands = (rows + band - 1) / band;
  std::vector<float> rapid_depth(threads, 0);
  auto work = [&](unsigned t) {
    float& depth = rapid_depth[t];
    for (int k = static_cast<int>(t); k < bands; k += static_cast<int>(threads)) {
      if (options_.stop && options_.stop->StopRequested()) return;
      const int first = k * band, last = std::min(rows, first + band);
      const double y_lo = stock_.Y(first) - radius_, y_hi = stock_.Y(last - 1) + radius_;
      for (std::size_t s = 0; s < count; ++s) {
        const Point3& a = from_[s];
        const Point3& b = to_[s];
        if (std::max(a.y, b.y) < y_lo || std::min(a.y, b.y) > y_hi) continue;
        const float lowered = ball_ ? SweepRows(stock_, first, last, a, b, radius_)
                                    : SweepRows(stock_, first, last, a, b, cutter_);
        if (rapid) depth = std::max(depth, lowered);
      }
    }
  };
  WorkerPool::Shared().Run(threads, work);
  from_.clear();
  to_.clear();
  if (!rapid) return;
  const float depth = *std::max_element(rapid_depth.begin(), rapid_depth.end());
  if (!(depth > 0)) return;
  const RapidCut cut{rapid_line_, depth};
  if (figures_.rapid_cuts++ == 0) figures_.first_rapid_cut = figures_.deepest_rapid_cut = cut;
  if (depth > figures_.deepest_rapid_cut.depth) figures_.deepest_rapid_cut = cut;
}

namespace {

// The reference sweep: the tool set down at samples + 1 points along the
// segment, each cell within r lowered to lift(squared distance) above the
// tip, where lift gives a finite height.
template <class Lift>
void SweepSampledWith(StockField& stock, const Point3& a, const Point3& b, double r, int samples, Lift lift) {
  for (int k = 0; k <= samples; ++k) {
    const double t = static_cast<double>(k) / samples;
    const Point3 c{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
    const int c0 = std::max(0, CellIndex(std::floor((c.x - r - stock.x0) / stock.hx)));
    const int c1 = std::min(stock.columns - 1, CellIndex(std::ceil((c.x + r - stock.x0) / stock.hx)));
    const int r0 = std::max(0, CellIndex(std::floor((c.y - r - stock.y0) / stock.hy)));
    const int r1 = std::min(stock.rows - 1, CellIndex(std::ceil((c.y + r - stock.y0) / stock.hy)));
    for (int row = r0; row <= r1; ++row)
      for (int column = c0; column <= c1; ++column) {
        const double dx = stock.X(column) - c.x, dy = stock.Y(row) - c.y;
        const double up = lift(dx * dx + dy * dy);
        if (std::isinf(up)) continue;
        float& cell = stock.At(column, row);
        cell = std::min(cell, static_cast<float>(c.z + up));
      }
  }
}

}  // namespace

void SweepSampled(StockField& stock, const Point3& a, const Point3& b, double r, int samples) {
  SweepSampledWith(stock, a, b, r, samples, [r](double dd) {
    return dd >= r * r ? std::numeric_limits<double>::infinity() : r - std::sqrt(r * r - dd);
  });
}

void SweepSampled(StockField& stock, const Point3& a, const Point3& b, const Cutter& cutter, int samples) {
  SweepSampledWith(stock, a, b, cutter.radius, samples,
                   [&cutter](double dd) { return cutter.Profile(std::sqrt(dd)); });
}

}  // namespace tessary
