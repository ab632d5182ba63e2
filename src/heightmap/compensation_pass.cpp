// The production kernel of cutter compensation. Every result is the one
// CompensateVertex gives, bit for bit; only the work is arranged otherwise.
//
// - Positions outside the grid never raise a result, so each window is
//   clipped to the grid; points out of reach are passed over.
// - On a grid whose x depends on the column alone and y on the row alone,
//   the lift of the ball over a point depends only on the two squared
//   coordinate differences. Among the pairs of columns a fixed number of
//   steps apart these squares take a handful of distinct values (rounding
//   makes them differ a little along the grid), and likewise for rows. The
//   lift is computed once per pair of distinct squares, by the same
//   arithmetic as the recipe, and looked up by class: no square root is left
//   in the inner loop, and row offsets out of reach are skipped whole.
// - The loop runs window column and row offset outer and the vertex row
//   inner, over contiguous heights, so "best = h > best ? h : best" becomes
//   one vector max per eight vertices. That order differs from the recipe's
//   only among equal values, and equal values differ only as -0 and +0: a
//   vertex whose result is zero while its own height is not is recomputed
//   by the recipe.
// - h = z - lift is formed in single precision: for two singles the double
//   difference rounded to single is the same number.

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

#include "heightmap/compensation.h"
#include "model/working_state.h"
#include "platform/messages.h"

namespace tessary {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Entries of contact tables kept for the whole pass, and of the lifts row
// of one column class; pairs classified. Beyond the first the rows are
// worked out column by column, beyond the others vertex by vertex.
constexpr std::size_t kTableBudget = std::size_t{1} << 23;
constexpr std::size_t kRowBudget = std::size_t{1} << 20;
constexpr std::size_t kPairBudget = std::size_t{1} << 26;

struct PairClasses {
  std::vector<std::uint32_t> of_pair;  // class of pair (p, p + offset)
  std::vector<double> squares;         // the square of each class
};

// Groups the pairs (p, p + offset), p = 0 ... last - offset, by the exact
// bits of (coord[p + offset] - coord[p])^2 in double. The recipe's
// (coord[p] - coord[p + offset])^2 is the same number.
PairClasses GroupPairs(const std::vector<float>& coord, int last, int offset) {
  const int pairs = last - offset + 1;
  std::vector<std::pair<std::uint64_t, int>> keyed(pairs);
  for (int p = 0; p < pairs; ++p) {
    const double d = static_cast<double>(coord[p + offset]) - static_cast<double>(coord[p]);
    keyed[p] = {std::bit_cast<std::uint64_t>(d * d), p};
  }
  std::sort(keyed.begin(), keyed.end());
  PairClasses classes;
  classes.of_pair.resize(pairs);
  for (int k = 0; k < pairs; ++k) {
    if (k == 0 || keyed[k].first != keyed[k - 1].first)
      classes.squares.push_back(std::bit_cast<double>(keyed[k].first));
    classes.of_pair[keyed[k].second] = static_cast<std::uint32_t>(classes.squares.size() - 1);
  }
  return classes;
}

// Room a row offset with `classes` lifts takes in a table row: the vector
// lookup reads 8, 16 or 32 entries at once.
std::size_t PaddedClasses(std::size_t classes) {
  if (classes <= 8) return 8;
  if (classes <= 16) return 16;
  if (classes <= 32) return 32;
  return (classes + 7) / 8 * 8;
}

// best[k] = max(z[k] - lift[cls[k]], best[k]) for k < count, the max being
// "greater replaces".
using LookupFn = void (*)(float* best, const float* z, const std::uint16_t* cls, const float* lift,
                          std::uint32_t classes, int count);

void LookupPortable(float* best, const float* z, const std::uint16_t* cls, const float* lift, std::uint32_t,
                    int count) {
  for (int k = 0; k < count; ++k) {
    const float h = z[k] - lift[cls[k]];
    if (h > best[k]) best[k] = h;
  }
}

#if defined(__x86_64__) || defined(__i386__)
#define TESSARY_AVX2 __attribute__((target("avx2")))

TESSARY_AVX2 inline __m256i ClassesAt(const std::uint16_t* cls) {
  return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cls)));
}

// _mm256_max_ps(h, b) is "h > b ? h : b", NaN and zeros included: exactly
// the scalar step.
TESSARY_AVX2 inline void RaiseBest(float* best, const float* z, __m256 lift) {
  const __m256 h = _mm256_sub_ps(_mm256_loadu_ps(z), lift);
  _mm256_storeu_ps(best, _mm256_max_ps(h, _mm256_loadu_ps(best)));
}

// Entry (idx & 15) of the 16 lifts t0, t1: vpermps takes the low three bits.
TESSARY_AVX2 inline __m256 Pick16(__m256 t0, __m256 t1, __m256i idx) {
  const __m256 bit3 = _mm256_castsi256_ps(_mm256_slli_epi32(idx, 28));
  return _mm256_blendv_ps(_mm256_permutevar8x32_ps(t0, idx), _mm256_permutevar8x32_ps(t1, idx), bit3);
}

// Small tables stay in registers and are indexed by vpermps; larger ones
// are gathered.
TESSARY_AVX2 void LookupAvx2(float* best, const float* z, const std::uint16_t* cls, const float* lift,
                             std::uint32_t classes, int count) {
  int k = 0;
  if (classes <= 8) {
    const __m256 t0 = _mm256_loadu_ps(lift);
    for (; k + 8 <= count; k += 8) RaiseBest(best + k, z + k, _mm256_permutevar8x32_ps(t0, ClassesAt(cls + k)));
  } else if (classes <= 16) {
    const __m256 t0 = _mm256_loadu_ps(lift), t1 = _mm256_loadu_ps(lift + 8);
    for (; k + 8 <= count; k += 8) RaiseBest(best + k, z + k, Pick16(t0, t1, ClassesAt(cls + k)));
  } else if (classes <= 32) {
    const __m256 t0 = _mm256_loadu_ps(lift), t1 = _mm256_loadu_ps(lift + 8);
    const __m256 t2 = _mm256_loadu_ps(lift + 16), t3 = _mm256_loadu_ps(lift + 24);
    for (; k + 8 <= count; k += 8) {
      const __m256i idx = ClassesAt(cls + k);
      const __m256 bit4 = _mm256_castsi256_ps(_mm256_slli_epi32(idx, 27));
      RaiseBest(best + k, z + k, _mm256_blendv_ps(Pick16(t0, t1, idx), Pick16(t2, t3, idx), bit4));
    }
  } else {
    for (; k + 8 <= count; k += 8) RaiseBest(best + k, z + k, _mm256_i32gather_ps(lift, ClassesAt(cls + k), 4));
  }
  LookupPortable(best + k, z + k, cls + k, lift, classes, count - k);
}
#endif

LookupFn ChooseLookup(bool simd) {
#if defined(__x86_64__) || defined(__i386__)
  if (simd && __builtin_cpu_supports("avx2")) return LookupAvx2;
#endif
  (void)simd;
  return LookupPortable;
}

// x of every vertex equal (bitwise) to that of its column's first, y to
// that of its row in column 0.
bool Separable(const Grid<Vertex>& vmap) {
  const Vertex* first = vmap.Column(0);
  for (int i = 0; i <= vmap.MaxI(); ++i) {
    const Vertex* column = vmap.Column(i);
    for (int j = 0; j <= vmap.MaxJ(); ++j)
      if (std::memcmp(&column[j].x, &column[0].x, sizeof(float)) != 0 ||
          std::memcmp(&column[j].y, &first[j].y, sizeof(float)) != 0)
        return false;
  }
  return true;
}

}  // namespace

CompensationPass::CompensationPass(const WorkingState& state, float r, const CompensationOptions& options)
    : r_(r), nx_(state.Vmap.MaxI()), ny_(state.Vmap.MaxJ()), simd_(options.simd) {
  const int n = WindowHalfWidth(r, state.StepX, state.StepY, std::max(nx_, ny_));
  reach_x_ = std::min(n, nx_);
  reach_y_ = std::min(n, ny_);
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  const unsigned columns = static_cast<unsigned>(std::max(1, nx_ + 1));
  threads_ = std::min(options.threads ? options.threads : hardware, columns);

  z_.resize(state.Vmap.Size());
  if (options.contact_tables && !state.Vmap.Empty() && ClassifyPairs(state)) {
    method_ = Method::kTablesPerColumn;
    const std::size_t column_classes = column_squares_.size();
    if (options.keep_tables && column_classes * table_stride_ <= kTableBudget) {
      method_ = Method::kTables;
      lifts_.resize(column_classes * table_stride_);
      row_reaches_.resize(column_classes * (reach_y_ + 1));
      column_reaches_.resize(column_classes);
      for (std::size_t gx = 0; gx < column_classes; ++gx)
        column_reaches_[gx] = FillLifts(gx, lifts_.data() + gx * table_stride_, row_reaches_.data() + gx * (reach_y_ + 1));
    }
  }
  scratch_.resize(threads_);
  for (Scratch& scratch : scratch_) {
    scratch.best.resize(static_cast<std::size_t>(ny_) + 1);
    if (method_ == Method::kTablesPerColumn) {
      scratch.lifts.resize(table_stride_);
      scratch.row_reaches.resize(static_cast<std::size_t>(reach_y_) + 1);
    }
  }
}

bool CompensationPass::ClassifyPairs(const WorkingState& state) {
  const std::size_t offsets_x = static_cast<std::size_t>(reach_x_) + 1;
  const std::size_t offsets_y = static_cast<std::size_t>(reach_y_) + 1;
  if (offsets_x * (nx_ + 1) + offsets_y * (ny_ + 1) > kPairBudget || offsets_y * 8 > kRowBudget) return false;
  const Grid<Vertex>& vmap = state.Vmap;
  if (!Separable(vmap)) return false;
  std::vector<float> column_x(nx_ + 1), row_y(ny_ + 1);
  for (int i = 0; i <= nx_; ++i) column_x[i] = vmap(i, 0).x;
  for (int j = 0; j <= ny_; ++j) row_y[j] = vmap(0, j).y;

  pair_class_y_.resize(offsets_y);
  row_classes_.resize(offsets_y);
  row_base_.resize(offsets_y);
  table_stride_ = 0;
  for (int o = 0; o <= reach_y_; ++o) {
    PairClasses classes = GroupPairs(row_y, ny_, o);
    if (classes.squares.size() > std::numeric_limits<std::uint16_t>::max()) return false;
    pair_class_y_[o].assign(classes.of_pair.begin(), classes.of_pair.end());
    row_classes_[o] = static_cast<std::uint32_t>(classes.squares.size());
    row_base_[o] = static_cast<std::uint32_t>(table_stride_);
    table_stride_ += PaddedClasses(classes.squares.size());
    if (table_stride_ > kRowBudget) return false;
    row_squares_.resize(table_stride_);
    std::copy(classes.squares.begin(), classes.squares.end(), row_squares_.begin() + row_base_[o]);
  }
  pair_class_x_.resize(offsets_x);
  for (int o = 0; o <= reach_x_; ++o) {
    PairClasses classes = GroupPairs(column_x, nx_, o);
    const auto base = static_cast<std::uint32_t>(column_squares_.size());
    pair_class_x_[o].resize(classes.of_pair.size());
    for (std::size_t p = 0; p < classes.of_pair.size(); ++p) pair_class_x_[o][p] = base + classes.of_pair[p];
    column_squares_.insert(column_squares_.end(), classes.squares.begin(), classes.squares.end());
  }
  return true;
}

bool CompensationPass::FillLifts(std::size_t gx, float* lifts, std::uint8_t* row_reaches) const {
  const BallCutter ball{0, 0, 0, r_};
  std::fill(lifts, lifts + table_stride_, kInfinity);
  bool any = false;
  for (int o = 0; o <= reach_y_; ++o) {
    bool reaches = false;
    for (std::uint32_t ky = row_base_[o]; ky < row_base_[o] + row_classes_[o]; ++ky) {
      const float d = BallCutter::DistanceOfSquares(column_squares_[gx], row_squares_[ky]);
      if (!ball.Reaches(d)) continue;
      lifts[ky] = ball.Lift(d);
      reaches = true;
    }
    row_reaches[o] = reaches;
    any = any || reaches;
  }
  return any;
}

void CompensationPass::AccumulateFromTables(int i, Scratch& scratch) const {
  const LookupFn lookup = ChooseLookup(simd_);
  const std::size_t stride = static_cast<std::size_t>(ny_) + 1;
  float* best = scratch.best.data();
  const int a_first = std::max(0, i - reach_x_), a_last = std::min(nx_, i + reach_x_);
  for (int a = a_first; a <= a_last; ++a) {
    const std::uint32_t gx = pair_class_x_[std::abs(a - i)][std::min(a, i)];
    const float* lifts;
    const std::uint8_t* reaches;
    if (method_ == Method::kTables) {
      if (!column_reaches_[gx]) continue;
      lifts = lifts_.data() + gx * table_stride_;
      reaches = row_reaches_.data() + gx * (reach_y_ + 1);
    } else {
      if (!FillLifts(gx, scratch.lifts.data(), scratch.row_reaches.data())) continue;
      lifts = scratch.lifts.data();
      reaches = scratch.row_reaches.data();
    }
    const float* za = z_.data() + a * stride;
    for (int o = -reach_y_; o <= reach_y_; ++o) {
      const int ao = std::abs(o);
      if (!reaches[ao]) continue;
      // Vertex rows j with j + o inside the grid. The pair of rows of the
      // first one starts at row 0 whatever the sign of o.
      const int j_first = std::max(0, -o), j_last = ny_ - std::max(0, o);
      lookup(best + j_first, za + j_first + o, pair_class_y_[ao].data(), lifts + row_base_[ao], row_classes_[ao],
             j_last - j_first + 1);
    }
  }
}

void CompensationPass::RunColumn(WorkingState& state, int i, Scratch& scratch) const {
  Vertex* out = state.VmapNorm.Column(i);
  if (method_ == Method::kPerVertex) {
    for (int j = 0; j <= ny_; ++j) out[j].z = CompensateVertex(state, i, j, r_);
    return;
  }
  const std::size_t stride = static_cast<std::size_t>(ny_) + 1;
  const float* own = z_.data() + i * stride;
  float* best = scratch.best.data();
  std::copy(own, own + stride, best);
  AccumulateFromTables(i, scratch);
  for (int j = 0; j <= ny_; ++j) {
    // Only the sign of a zero can depend on the order of the scan.
    if (best[j] == 0 && !(own[j] == 0)) best[j] = CompensateVertex(state, i, j, r_);
    out[j].z = best[j];
  }
}

void CompensationPass::Run(WorkingState& state, Progress& progress) {
  if (nx_ < 0 || ny_ < 0) return;
  const Vertex* v = state.Vmap.Data();
  for (std::size_t k = 0; k < z_.size(); ++k) z_[k] = v[k].z;

  const long long total = static_cast<long long>(nx_ + 1) * (ny_ + 1);
  std::atomic<int> next_column{0};
  auto work = [&](Scratch* scratch) {
    for (int i; (i = next_column.fetch_add(1, std::memory_order_relaxed)) <= nx_;) RunColumn(state, i, *scratch);
  };
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < threads_; ++t) {
    try {
      helpers.emplace_back(work, &scratch_[t]);
    } catch (const std::system_error&) {
      break;  // fewer threads, the same results
    }
  }

  // The calling thread works too, a column at a time, and reports between
  // columns, at most every few milliseconds.
  using Clock = std::chrono::steady_clock;
  constexpr auto kReportEvery = std::chrono::milliseconds(10);
  long long reported = 0;
  Clock::time_point last_report{};
  for (int i; (i = next_column.fetch_add(1, std::memory_order_relaxed)) <= nx_;) {
    if (reported == 0 || Clock::now() - last_report >= kReportEvery) {
      const long long begun = std::min(next_column.load(std::memory_order_relaxed), nx_ + 1);
      reported = begun * (ny_ + 1);
      progress.Report(reported, total);
      last_report = Clock::now();
    }
    RunColumn(state, i, scratch_[0]);
  }
  for (std::thread& helper : helpers) helper.join();
  if (reported != total) progress.Report(total, total);
}

void CompensateGrid(WorkingState& state, float r, Progress& progress, const CompensationOptions& options) {
  CompensationPass(state, r, options).Run(state, progress);
}

}  // namespace tessary
