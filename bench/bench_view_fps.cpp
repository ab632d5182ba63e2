// The 3D view's frame rate at 1200 x 800 on a 1000 x 1000-cut job's stock,
// four cells per grid step: 4000 x 4000 cells. view_fps is frames a second
// while turning (the coarse level), view_fps_still a still frame at the
// same zoom, view_fps_zoomed turning at four times the zoom (where the level
// is bounded by its size, not by the pixels). Each frame turns by a degree.
// view_setups_per_second is how often the view can take a new stock of that
// size (its levels built), the wait when the 3D view opens.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "preview/stock_render.h"
#include "ratio.h"
#include "support/synthetic_stock.h"

namespace {

constexpr int kWidth = 1200, kHeight = 800;

tessary::StockRenderer& Renderer() {
  static tessary::StockRenderer renderer = [] {
    tessary::StockRenderer made;
    made.SetView(tessary::testing::SyntheticStock(4001, 4001, 0.00075f));
    return made;
  }();
  return renderer;
}

void Turning(benchmark::State& state, bool moving, float zoom) {
  tessary::StockRenderer& renderer = Renderer();
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
  tessary::StockCamera camera = tessary::StockCamera::Isometric();
  camera.zoom = zoom;
  for (auto _ : state) {
    camera.Turn(2, 0);
    renderer.Render(camera, kWidth, kHeight, moving, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
  }
  state.counters["step"] = renderer.LastStep();
}

void BM_ViewTurning(benchmark::State& state) { Turning(state, true, 1); }
void BM_ViewStill(benchmark::State& state) { Turning(state, false, 1); }
void BM_ViewTurningZoomed(benchmark::State& state) { Turning(state, true, 4); }
void BM_ViewSetView(benchmark::State& state) {
  const tessary::StockView view = tessary::testing::SyntheticStock(4001, 4001, 0.00075f);
  for (auto _ : state) {
    tessary::StockRenderer renderer;
    renderer.SetView(view);
    benchmark::DoNotOptimize(renderer.HasView());
  }
}
BENCHMARK(BM_ViewSetView)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ViewTurning)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewStill)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewTurningZoomed)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return tessary::bench::RunRatios(argc, argv, {},
                                   {{"view_fps", "BM_ViewTurning/real_time"},
                                    {"view_fps_still", "BM_ViewStill/real_time"},
                                    {"view_fps_zoomed", "BM_ViewTurningZoomed/real_time"},
                                    {"view_setups_per_second", "BM_ViewSetView/iterations:3/real_time"}});
}
