// Cutter compensation: the per-vertex recipe against the production kernel
// on one thread, the kernel on one thread against all of them, and each
// cutter shape against the ball of the same reach.

#include <benchmark/benchmark.h>

#include <cmath>
#include <thread>

#include "heightmap/compensation.h"
#include "heightmap/compensation_reference.h"
#include "model/working_state.h"
#include "platform/messages.h"
#include "ratio.h"

namespace {

// cuts x cuts over the 1 x 1 part at the origin, as GenerateVertices lays it
// out, with a smooth relief in length units (Z range 0.1).
tessary::WorkingState SmoothGrid(int cuts) {
  tessary::WorkingState state;
  state.GridNX = state.GridNY = cuts;
  const double step = 1.0 / cuts;
  state.StepX = state.StepY = static_cast<float>(step);
  state.Vmap.Resize(cuts, cuts);
  for (int i = 0; i <= cuts; ++i) {
    for (int j = 0; j <= cuts; ++j) {
      const double x = i * step, y = j * step;
      const float ratio = static_cast<float>(0.5 + 0.3 * std::sin(9.0 * x) * std::cos(7.0 * y) +
                                             0.1 * std::sin(23.0 * (x + y)));
      state.Vmap(i, j) = tessary::Vertex{static_cast<float>(x), static_cast<float>(y),
                                         static_cast<float>(static_cast<double>(ratio) * 0.1)};
    }
  }
  state.VmapNorm = state.Vmap;
  return state;
}

// The radius that gives the window half-width 32 on cuts x cuts.
float RadiusFor(int cuts) { return static_cast<float>(31.25 / cuts); }

void BM_Reference(benchmark::State& bench) {
  const int cuts = static_cast<int>(bench.range(0));
  tessary::WorkingState state = SmoothGrid(cuts);
  const float r = RadiusFor(cuts);
  for (auto _ : bench) {
    for (int i = 0; i <= cuts; ++i)
      for (int j = 0; j <= cuts; ++j)
        state.VmapNorm(i, j).z = tessary::testing::ReferenceCompensateVertex(state, i, j, r);
    benchmark::DoNotOptimize(state.VmapNorm.Data());
  }
}
BENCHMARK(BM_Reference)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Kernel(benchmark::State& bench) {
  const int cuts = static_cast<int>(bench.range(0));
  const auto threads = static_cast<unsigned>(bench.range(1));
  tessary::WorkingState state = SmoothGrid(cuts);
  const float r = RadiusFor(cuts);
  tessary::NoProgress progress;
  for (auto _ : bench) {
    tessary::CompensateGrid(state, tessary::Cutter::Ball(r), progress, {threads});
    benchmark::DoNotOptimize(state.VmapNorm.Data());
  }
}
const unsigned kHardwareThreads = std::max(1u, std::thread::hardware_concurrency());
BENCHMARK(BM_Kernel)->Args({500, 1})->Args({1000, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Kernel)->Args({1000, kHardwareThreads})->Unit(benchmark::kMillisecond)->UseRealTime();

// Each shape at the same reach as the ball (window half-width 32 on 500 x
// 500), on one thread.
enum ShapeArg { kBall, kFlat, kBull, kVBit, kTaper };
tessary::Cutter ShapeOfReach(int shape, float r) {
  switch (shape) {
    case kFlat:
      return tessary::Cutter::Flat(r);
    case kBull:
      return tessary::Cutter::BullNose(r, r / 4);
    case kVBit:
      return tessary::Cutter::VBit(r, 30 * 3.14159265358979323846 / 180, r / 10);
    case kTaper:
      return tessary::Cutter::TaperedBall(r, r / 5, 10 * 3.14159265358979323846 / 180);
    default:
      return tessary::Cutter::Ball(r);
  }
}

void BM_Shape(benchmark::State& bench) {
  const int cuts = 500;
  tessary::WorkingState state = SmoothGrid(cuts);
  const tessary::Cutter cutter = ShapeOfReach(static_cast<int>(bench.range(0)), RadiusFor(cuts));
  tessary::NoProgress progress;
  for (auto _ : bench) {
    tessary::CompensateGrid(state, cutter, progress, {1});
    benchmark::DoNotOptimize(state.VmapNorm.Data());
  }
}
BENCHMARK(BM_Shape)->DenseRange(kBall, kTaper)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const std::string all = "BM_Kernel/1000/" + std::to_string(kHardwareThreads) + "/real_time";
  return tessary::bench::RunRatios(
      argc, argv,
      {{"comp_speedup_1t", "BM_Reference/500/iterations:1", "BM_Kernel/500/1/real_time"},
       {"comp_parallel_efficiency", "BM_Kernel/1000/1/real_time", all, 1.0 / kHardwareThreads},
       // Above 1: the shape is compensated faster than the ball of the same reach.
       {"comp_flat_vs_ball", "BM_Shape/0/real_time", "BM_Shape/1/real_time"},
       {"comp_bull_vs_ball", "BM_Shape/0/real_time", "BM_Shape/2/real_time"},
       {"comp_vbit_vs_ball", "BM_Shape/0/real_time", "BM_Shape/3/real_time"},
       {"comp_taper_vs_ball", "BM_Shape/0/real_time", "BM_Shape/4/real_time"}});
}
