// The production kernel of cutter compensation. Every result is the one
// CompensateVertex gives, bit for bit; only the work is arranged otherwise.
//
// - Positions outside the grid never raise a result, so each window is
//   clipped to the grid; points out of reach are passed over.
// - On a grid whose x depends on the column alone and y on the row alone,
//   the lift of the cutter over a point depends only on the two squared
//   coordinate differences. Among the pairs of columns a fixed number of
//   steps apart these squares take a handful of distinct values (rounding
//   makes them differ a little along the grid), and likewise for rows. The
//   lift is computed once per pair of distinct squares, by the same
//   arithmetic as the recipe, and looked up by class: no square root is left
//   in the inner loop, and row offsets out of reach are skipped whole.
// - The loops run window columns (a few at a time) and row offsets outer and
//   the vertex row inner, over contiguous heights, so that
//   "best = h > best ? h : best" becomes one vector max per eight vertices. That order differs from the
//   recipe's only among equal values, and equal values differ only as -0 and +0: a vertex whose result is
//   zero while its own height is not is recomputed by the recipe.
// - h = z - lift is formed in single precision: for two singles the double
//   difference rounded to single is the same number.

#if (defined(__x86_64__) || defined(__i386__)) && !defined(TESSARY_PORTABLE)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

#include "heightmap/compensation.h"
#include "model/working_state.h"
#include "platform/messages.h"

namespace tessary {
namespace {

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
  // Open addressing on the bits; the table is at most half full.
  const int shift = 64 - std::bit_width(std::bit_ceil(static_cast<unsigned>(2 * pairs + 1)) - 1);
  const std::size_t size = std::size_t{1} << (64 - shift);
  std::vector<std::uint64_t> keys(size);
  std::vector<std::uint32_t> slots(size, 0);  // class + 1; 0 for a free slot
  PairClasses classes;
  classes.of_pair.resize(pairs);
  for (int p = 0; p < pairs; ++p) {
    const double d = static_cast<double>(coord[p + offset]) - static_cast<double>(coord[p]);
    const auto key = std::bit_cast<std::uint64_t>(d * d);
    std::size_t at = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift);
    while (slots[at] != 0 && keys[at] != key) at = (at + 1) & (size - 1);
    if (slots[at] == 0) {
      keys[at] = key;
      classes.squares.push_back(d * d);
      slots[at] = static_cast<std::uint32_t>(classes.squares.size());
    }
    classes.of_pair[p] = slots[at] - 1;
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
void LookupPortable(float* best, const float* z, const std::uint16_t* cls, const float* lift, std::uint32_t,
                    int count) {
  for (int k = 0; k < count; ++k) {
    const float h = z[k] - lift[cls[k]];
    if (h > best[k]) best[k] = h;
  }
}

using LiftSource = CompensationPass::LiftSource;

// The lookup for n window columns, one after the other.
using LookupManyFn = void (*)(float* best, const LiftSource* sources, int n, const std::uint16_t* cls,
                              std::uint32_t classes, int count);

void LookupManyPortable(float* best, const LiftSource* sources, int n, const std::uint16_t* cls,
                        std::uint32_t classes, int count) {
  for (int s = 0; s < n; ++s) LookupPortable(best, sources[s].z, cls, sources[s].lift, classes, count);
}

#if (defined(__x86_64__) || defined(__i386__)) && !defined(TESSARY_PORTABLE)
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
    for (; k + 8 <= count; k += 8)
      RaiseBest(best + k, z + k, _mm256_permutevar8x32_ps(t0, ClassesAt(cls + k)));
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
    for (; k + 8 <= count; k += 8)
      RaiseBest(best + k, z + k, _mm256_i32gather_ps(lift, ClassesAt(cls + k), 4));
  }
  LookupPortable(best + k, z + k, cls + k, lift, classes, count - k);
}

// N window columns at one row offset share the class indices and one pass
// over best; the columns are taken in order, as one after the other.
template <int N, bool kSixteen>
TESSARY_AVX2 void LookupGroupAvx2(float* best, const LiftSource* sources, const std::uint16_t* cls,
                                  int count) {
  __m256 low[N], high[N];
  for (int s = 0; s < N; ++s) {
    low[s] = _mm256_loadu_ps(sources[s].lift);
    high[s] = kSixteen ? _mm256_loadu_ps(sources[s].lift + 8) : low[s];
  }
  int k = 0;
  for (; k + 8 <= count; k += 8) {
    const __m256i idx = ClassesAt(cls + k);
    __m256 b = _mm256_loadu_ps(best + k);
    for (int s = 0; s < N; ++s) {
      const __m256 lift = kSixteen ? Pick16(low[s], high[s], idx) : _mm256_permutevar8x32_ps(low[s], idx);
      b = _mm256_max_ps(_mm256_sub_ps(_mm256_loadu_ps(sources[s].z + k), lift), b);
    }
    _mm256_storeu_ps(best + k, b);
  }
  for (int s = 0; s < N; ++s)
    LookupPortable(best + k, sources[s].z + k, cls + k, sources[s].lift, 0, count - k);
}

template <bool kSixteen>
TESSARY_AVX2 void LookupGroupsAvx2(float* best, const LiftSource* sources, int n, const std::uint16_t* cls,
                                   int count) {
  for (; n >= 4; n -= 4, sources += 4) LookupGroupAvx2<4, kSixteen>(best, sources, cls, count);
  if (n == 3) LookupGroupAvx2<3, kSixteen>(best, sources, cls, count);
  if (n == 2) LookupGroupAvx2<2, kSixteen>(best, sources, cls, count);
  if (n == 1) LookupGroupAvx2<1, kSixteen>(best, sources, cls, count);
}

TESSARY_AVX2 void LookupManyAvx2(float* best, const LiftSource* sources, int n, const std::uint16_t* cls,
                                 std::uint32_t classes, int count) {
  if (classes <= 8)
    LookupGroupsAvx2<false>(best, sources, n, cls, count);
  else if (classes <= 16)
    LookupGroupsAvx2<true>(best, sources, n, cls, count);
  else
    for (int s = 0; s < n; ++s) LookupAvx2(best, sources[s].z, cls, sources[s].lift, classes, count);
}
#endif

LookupManyFn ChooseLookup(bool simd) {
#if (defined(__x86_64__) || defined(__i386__)) && !defined(TESSARY_PORTABLE)
  if (simd && __builtin_cpu_supports("avx2")) return LookupManyAvx2;
#endif
  (void)simd;
  return LookupManyPortable;
}

}  // namespace

CompensationPass::CompensationPass(const WorkingState& state, float r, const CompensationOptions& options)
    : CompensationPass(state, Cutter::Ball(r), options) {}

CompensationPass::CompensationPass(const WorkingState& state, const Cutter& cutter,
                                   const CompensationOptions& options)
    : cutter_(cutter), nx_(state.Vmap.MaxI()), ny_(state.Vmap.MaxJ()), simd_(options.simd) {
  const int n = WindowHalfWidth(cutter, state.StepX, state.StepY, std::max(nx_, ny_));
  reach_x_ = std::min(n, nx_);
  reach_y_ = std::min(n, ny_);
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  const unsigned columns = static_cast<unsigned>(std::max(1, nx_ + 1));
  threads_ = std::min(options.threads ? options.threads : hardware, columns);

  if (options.contact_tables && !state.Vmap.Empty() && ClassifyPairs(state)) {
    method_ = Method::kTablesPerColumn;
    const std::size_t column_classes = column_squares_.size();
    if (options.keep_tables && column_classes * table_stride_ <= kTableBudget) {
      method_ = Method::kTables;
      lifts_.resize(column_classes * table_stride_);
      row_reaches_.resize(column_classes * (reach_y_ + 1));
      column_reaches_.resize(column_classes);
    }
    z_.resize(state.Vmap.Size());
  }
  scratch_.resize(threads_);
  for (Scratch& scratch : scratch_) {
    scratch.best.resize(static_cast<std::size_t>(ny_) + 1);
    if (method_ == Method::kTablesPerColumn) {
      scratch.lifts.resize(table_stride_);
      scratch.row_reaches.resize(static_cast<std::size_t>(reach_y_) + 1);
    }
    if (method_ == Method::kTables) scratch.columns.resize(2 * static_cast<std::size_t>(reach_x_) + 1);
  }
}

// Classes from the x of row 0 and the y of column 0; Run checks that every
// other vertex shares them.
bool CompensationPass::ClassifyPairs(const WorkingState& state) {
  const std::size_t offsets_x = static_cast<std::size_t>(reach_x_) + 1;
  const std::size_t offsets_y = static_cast<std::size_t>(reach_y_) + 1;
  if (offsets_x * (nx_ + 1) + offsets_y * (ny_ + 1) > kPairBudget || offsets_y * 8 > kRowBudget) return false;
  const Grid<Vertex>& vmap = state.Vmap;
  column_x_.resize(nx_ + 1);
  row_y_.resize(ny_ + 1);
  for (int i = 0; i <= nx_; ++i) column_x_[i] = vmap(i, 0).x;
  for (int j = 0; j <= ny_; ++j) row_y_[j] = vmap(0, j).y;

  pair_class_y_.resize(offsets_y);
  row_classes_.resize(offsets_y);
  row_base_.resize(offsets_y);
  table_stride_ = 0;
  for (int o = 0; o <= reach_y_; ++o) {
    PairClasses classes = GroupPairs(row_y_, ny_, o);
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
    PairClasses classes = GroupPairs(column_x_, nx_, o);
    const auto base = static_cast<std::uint32_t>(column_squares_.size());
    pair_class_x_[o].resize(classes.of_pair.size());
    for (std::size_t p = 0; p < classes.of_pair.size(); ++p) pair_class_x_[o][p] = base + classes.of_pair[p];
    column_squares_.insert(column_squares_.end(), classes.squares.begin(), classes.squares.end());
  }
  return true;
}

// Copies the heights of columns first ... last and tells whether their x
// and y are those the classes were made from, bit for bit.
bool CompensationPass::CopyColumns(const Grid<Vertex>& vmap, int first, int last) {
  bool shared = true;
  for (int i = first; i <= last; ++i) {
    const Vertex* column = vmap.Column(i);
    float* z = z_.data() + static_cast<std::size_t>(i) * (ny_ + 1);
    const auto x = std::bit_cast<std::uint32_t>(column_x_[i]);
    for (int j = 0; j <= ny_; ++j) {
      z[j] = column[j].z;
      shared &= std::bit_cast<std::uint32_t>(column[j].x) == x &&
                std::bit_cast<std::uint32_t>(column[j].y) == std::bit_cast<std::uint32_t>(row_y_[j]);
    }
  }
  return shared;
}

bool CompensationPass::FillLifts(std::size_t gx, float* lifts, std::uint8_t* row_reaches) const {
  std::fill(lifts, lifts + table_stride_, kOutOfReach);
  bool any = false;
  for (int o = 0; o <= reach_y_; ++o) {
    bool reaches = false;
    for (std::uint32_t ky = row_base_[o]; ky < row_base_[o] + row_classes_[o]; ++ky) {
      const float lift = cutter_.Lift(column_squares_[gx] + row_squares_[ky]);
      if (!(lift < kOutOfReach)) continue;
      lifts[ky] = lift;
      reaches = true;
    }
    row_reaches[o] = reaches;
    any = any || reaches;
  }
  return any;
}

void CompensationPass::AccumulateFromTables(int i, Scratch& scratch) const {
  const LookupManyFn lookup = ChooseLookup(simd_);
  const std::size_t stride = static_cast<std::size_t>(ny_) + 1;
  float* best = scratch.best.data();
  const int a_first = std::max(0, i - reach_x_), a_last = std::min(nx_, i + reach_x_);
  // Vertex rows j with j + o inside the grid. The pair of rows of the first
  // one starts at row 0 whatever the sign of o.
  auto rows = [&](int o) { return std::pair{std::max(0, -o), ny_ - std::max(0, o)}; };

  if (method_ == Method::kTablesPerColumn) {
    for (int a = a_first; a <= a_last; ++a) {
      const std::uint32_t gx = pair_class_x_[std::abs(a - i)][std::min(a, i)];
      if (!FillLifts(gx, scratch.lifts.data(), scratch.row_reaches.data())) continue;
      const float* za = z_.data() + a * stride;
      for (int o = -reach_y_; o <= reach_y_; ++o) {
        const int ao = std::abs(o);
        if (!scratch.row_reaches[ao]) continue;
        const auto [j_first, j_last] = rows(o);
        const LiftSource source{za + j_first + o, scratch.lifts.data() + row_base_[ao]};
        lookup(best + j_first, &source, 1, pair_class_y_[ao].data(), row_classes_[ao], j_last - j_first + 1);
      }
    }
    return;
  }

  // The window columns within reach, four at a time (their heights stay in
  // the first-level cache), and for each row offset those of them that reach
  // it, in one pass over best.
  WindowColumn* columns = scratch.columns.data();
  int n_columns = 0;
  for (int a = a_first; a <= a_last; ++a) {
    const std::uint32_t gx = pair_class_x_[std::abs(a - i)][std::min(a, i)];
    if (column_reaches_[gx])
      columns[n_columns++] = {z_.data() + a * stride, lifts_.data() + gx * table_stride_,
                              row_reaches_.data() + gx * (reach_y_ + 1)};
  }
  constexpr int kGroup = 4;
  LiftSource sources[kGroup];
  for (int first = 0; first < n_columns; first += kGroup) {
    const int last = std::min(n_columns, first + kGroup);
    for (int o = -reach_y_; o <= reach_y_; ++o) {
      const int ao = std::abs(o);
      const auto [j_first, j_last] = rows(o);
      int n = 0;
      for (int c = first; c < last; ++c)
        if (columns[c].reaches[ao])
          sources[n++] = {columns[c].z + j_first + o, columns[c].lifts + row_base_[ao]};
      if (n > 0)
        lookup(best + j_first, sources, n, pair_class_y_[ao].data(), row_classes_[ao], j_last - j_first + 1);
    }
  }
}

void CompensationPass::RunColumn(WorkingState& state, int i, Method method, Scratch& scratch) const {
  Vertex* out = state.VmapNorm.Column(i);
  if (method == Method::kPerVertex) {
    for (int j = 0; j <= ny_; ++j) out[j].z = CompensateVertex(state, i, j, cutter_);
    return;
  }
  const std::size_t stride = static_cast<std::size_t>(ny_) + 1;
  const float* own = z_.data() + i * stride;
  float* best = scratch.best.data();
  std::copy(own, own + stride, best);
  AccumulateFromTables(i, scratch);
  for (int j = 0; j <= ny_; ++j) {
    // Only the sign of a zero can depend on the order of the scan.
    if (best[j] == 0 && !(own[j] == 0)) best[j] = CompensateVertex(state, i, j, cutter_);
    out[j].z = best[j];
  }
}

bool CompensationPass::Run(WorkingState& state, Progress& progress) {
  if (nx_ < 0 || ny_ < 0) return true;
  const Grid<Vertex>& vmap = state.Vmap;

  // First, shared by all threads: the heights copied (and the coordinates
  // checked) in blocks of columns, and the lifts of the column classes.
  constexpr int kCopyColumns = 32, kLiftClasses = 16;
  const int copy_items = method_ == Method::kPerVertex ? 0 : (nx_ + kCopyColumns) / kCopyColumns;
  const int lift_items = method_ == Method::kTables
                             ? static_cast<int>((column_squares_.size() + kLiftClasses - 1) / kLiftClasses)
                             : 0;
  const int items = copy_items + lift_items;
  std::atomic<int> next_item{0}, items_done{0};
  std::atomic<bool> uneven{false};
  auto prepare = [&] {
    for (int k; (k = next_item.fetch_add(1, std::memory_order_relaxed)) < items;) {
      if (k < copy_items) {
        if (!CopyColumns(vmap, k * kCopyColumns, std::min(nx_, (k + 1) * kCopyColumns - 1)))
          uneven.store(true, std::memory_order_relaxed);
      } else {
        const std::size_t first = static_cast<std::size_t>(k - copy_items) * kLiftClasses;
        const std::size_t last = std::min(column_squares_.size(), first + kLiftClasses);
        for (std::size_t gx = first; gx < last; ++gx)
          column_reaches_[gx] =
              FillLifts(gx, lifts_.data() + gx * table_stride_, row_reaches_.data() + gx * (reach_y_ + 1));
      }
      if (items_done.fetch_add(1, std::memory_order_acq_rel) + 1 == items) items_done.notify_all();
    }
    for (int done; (done = items_done.load(std::memory_order_acquire)) < items;)
      items_done.wait(done, std::memory_order_acquire);
    // A grid whose coordinates are not one per column and one per row is
    // done vertex by vertex.
    return uneven.load(std::memory_order_relaxed) ? Method::kPerVertex : method_;
  };

  // The calling thread takes the first column and reports it before any
  // work begins, so a stop asked for by then leaves VmapNorm untouched.
  // Afterwards it works too, a column at a time, and reports between
  // columns, at most every few milliseconds, each time asking whether to
  // stop. Taking the column counter past the last column stops every thread
  // after the column in hand.
  using Clock = std::chrono::steady_clock;
  constexpr auto kReportEvery = std::chrono::milliseconds(10);
  const long long total = static_cast<long long>(nx_ + 1) * (ny_ + 1);
  long long reported = ny_ + 1;
  std::atomic<int> next_column{1};
  progress.Report(reported, total);
  if (progress.StopRequested()) return false;
  Clock::time_point last_report = Clock::now();

  auto work = [&](Scratch* scratch) {
    const Method method = prepare();
    for (int i; (i = next_column.fetch_add(1, std::memory_order_relaxed)) <= nx_;)
      RunColumn(state, i, method, *scratch);
  };
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < threads_; ++t) {
    try {
      helpers.emplace_back(work, &scratch_[t]);
    } catch (const std::system_error&) {
      break;  // fewer threads, the same results
    }
  }

  bool stopped = false;
  Method method;
  try {
    method = prepare();
    for (int i = 0; i <= nx_; i = next_column.fetch_add(1, std::memory_order_relaxed)) {
      if (i > 0 && Clock::now() - last_report >= kReportEvery) {
        const long long begun = std::min(next_column.load(std::memory_order_relaxed), nx_ + 1);
        reported = begun * (ny_ + 1);
        progress.Report(reported, total);
        last_report = Clock::now();
        if (progress.StopRequested()) {
          stopped = true;
          next_column.store(nx_ + 1, std::memory_order_relaxed);
          break;
        }
      }
      RunColumn(state, i, method, scratch_[0]);
    }
  } catch (...) {  // from the progress: stop the helpers before leaving
    next_column.store(nx_ + 1, std::memory_order_relaxed);
    for (std::thread& helper : helpers) helper.join();
    throw;
  }
  for (std::thread& helper : helpers) helper.join();
  method_ = method;
  if (stopped) return false;
  if (reported != total) progress.Report(total, total);
  return true;
}

bool CompensateGrid(WorkingState& state, const Cutter& cutter, Progress& progress,
                    const CompensationOptions& options) {
  return CompensationPass(state, cutter, options).Run(state, progress);
}

bool CompensateGrid(WorkingState& state, float r, Progress& progress, const CompensationOptions& options) {
  return CompensateGrid(state, Cutter::Ball(r), progress, options);
}

}  // namespace tessary
