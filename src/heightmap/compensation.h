#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "heightmap/cutter.h"
#include "model/grid.h"

namespace tessary {

struct WorkingState;
class Progress;

// The height of a void vertex (a window position outside the grid) and the
// contact height of a point out of the cutter's reach.
inline constexpr float kVoidHeight = -9999.0f;

inline constexpr const char* kRadiusMessage = "The radius for cutter compensation must be more than zero.";

// Sizes VmapNorm afresh, copies x and y into it and brings the heights of
// both grids from ratios into length units: z x z_range, stored single.
// Allocates before it changes anything, so a std::bad_alloc leaves both
// grids as they were.
void VmapToNorm(WorkingState& state, double z_range);

// Vmap's heights = VmapNorm's x (1 / z_range), the reciprocal first.
void VmapToRatio(WorkingState& state, double z_range);

// True when every finite height ratio stays finite in length units.
bool HeightsFitZRange(const Grid<Vertex>& vmap, double z_range);

// The window half-width n for a cutter of the given reach: reach / s in
// double stored single (s the smaller step, StepY on a tie), to the nearest
// whole number with halves to even, plus 1, so the window holds every grid
// point within reach. Beyond `limit` every window position lies outside the
// grid, so the result is clamped to 0 ... limit and never overflows.
int WindowHalfWidth(float reach, float step_x, float step_y, int limit);
int WindowHalfWidth(const Cutter& cutter, float step_x, float step_y, int limit);

// The grid's vertex (a, b), or for a position outside the grid a void
// vertex at (StepX x a, StepY x b) with height kVoidHeight.
Vertex VertexOrVoid(const WorkingState& state, int a, int b);

// The height at which the lowest point of the cutter, its axis at (x, y),
// touches v: v.z - lift in double, stored single; kVoidHeight when v lies
// out of the cutter's reach.
float ContactHeight(const Vertex& v, const Cutter& cutter, float x, float y);
float BallContactHeight(const Vertex& v, const BallCutter& ball);

// The compensated height of Vmap(i, j) in length units, from Vmap as it
// stands: the highest contact height over the window, at least the vertex's
// own height. Positions outside the grid and points out of reach are passed
// over, so they never raise the result whatever the heights.
float CompensateVertex(const WorkingState& state, int i, int j, const Cutter& cutter);

// The status text while vertex k of total is compensated.
std::string ProgressText(long long k, long long total);

struct CompensationOptions {
  unsigned threads = 0;        // 0: every hardware thread
  bool contact_tables = true;  // false: every vertex by CompensateVertex
  bool keep_tables = true;     // false: lifts worked out column by column
  bool simd = true;            // false: the portable table lookup
};

// One compensation pass over the grid, with the results of CompensateVertex
// bit for bit, but fast: windows limited to the grid and to the cutter's
// reach, the lift of the cutter shared between all vertex pairs that have
// exactly the same squared coordinate differences, a vectorised inner loop
// over contiguous heights, and the columns spread over threads.
class CompensationPass {
 public:
  // Sizes every buffer for the grid of state (its Vmap, StepX and StepY) and
  // the cutter and works out the contact tables; throws std::bad_alloc when
  // the memory cannot be had. Reads state only. A radius alone stands for
  // the ball.
  CompensationPass(const WorkingState& state, const Cutter& cutter, const CompensationOptions& options = {});
  CompensationPass(const WorkingState& state, float r, const CompensationOptions& options = {});

  // Writes the compensated height of every Vmap vertex into the z of
  // VmapNorm, which must already have Vmap's shape; reads Vmap (heights in
  // length units) only. Reports to progress on the calling thread only:
  // counts never go backwards, and the last report has begun == total.
  // The first report, of the first column, comes before any work. After
  // each report it asks progress whether to stop; when it is asked to,
  // every thread leaves off after the column in hand, no further report
  // follows, and the result is false: VmapNorm then holds the results of
  // the columns finished (none after the first report) and the rest as it
  // was.
  bool Run(WorkingState& state, Progress& progress);

  // How the pass works out its results; after Run, how it did.
  enum class Method { kPerVertex, kTables, kTablesPerColumn };
  Method UsedMethod() const { return method_; }

  // One window column in the inner loop: its heights, lined up with the
  // vertex rows, and its lifts at one row offset.
  struct LiftSource {
    const float* z;
    const float* lift;
  };

 private:
  struct WindowColumn {
    const float* z;
    const float* lifts;
    const std::uint8_t* reaches;
  };
  struct Scratch {
    std::vector<float> best;                // one column of results
    std::vector<float> lifts;               // one column class's lifts, when not kept
    std::vector<std::uint8_t> row_reaches;  // and which row offsets reach
    std::vector<WindowColumn> columns;      // the window's columns within reach
  };

  bool ClassifyPairs(const WorkingState& state);
  bool CopyColumns(const Grid<Vertex>& vmap, int first, int last);
  bool FillLifts(std::size_t gx, float* lifts, std::uint8_t* row_reaches) const;
  void RunColumn(WorkingState& state, int i, Method method, Scratch& scratch) const;
  void AccumulateFromTables(int i, Scratch& scratch) const;

  Cutter cutter_;
  int nx_, ny_;            // the grid's upper bounds
  int reach_x_, reach_y_;  // window half-widths, limited to the grid
  unsigned threads_ = 1;
  bool simd_;
  Method method_ = Method::kPerVertex;

  std::vector<float> z_;  // the heights, column by column (table methods)

  // For grids whose x depends on the column alone and y on the row alone.
  // The pairs (p, p + offset) of one offset are grouped by the exact bits of
  // their squared coordinate difference: pair_class_x_[offset][p] is a
  // column class, counted over all offsets; pair_class_y_[offset][p] a row
  // class of that offset. A column class's lifts are a row of table_stride_
  // entries: lifts[row_base_[offset] + ky] for row class ky, +infinity out
  // of reach.
  std::vector<float> column_x_, row_y_;
  std::vector<std::vector<std::uint32_t>> pair_class_x_;
  std::vector<std::vector<std::uint16_t>> pair_class_y_;
  std::vector<double> column_squares_, row_squares_;  // row_squares_ laid out as a lifts row
  std::vector<std::uint32_t> row_classes_, row_base_;
  std::size_t table_stride_ = 0;
  std::vector<float> lifts_;                  // every column class (kTables)
  std::vector<std::uint8_t> row_reaches_;     // [gx * (reach_y_ + 1) + offset] (kTables)
  std::vector<std::uint8_t> column_reaches_;  // [gx] (kTables)

  std::vector<Scratch> scratch_;  // one per thread
};

// CompensationPass(state, cutter, options).Run(state, progress).
bool CompensateGrid(WorkingState& state, const Cutter& cutter, Progress& progress,
                    const CompensationOptions& options = {});
bool CompensateGrid(WorkingState& state, float r, Progress& progress,
                    const CompensationOptions& options = {});

}  // namespace tessary
