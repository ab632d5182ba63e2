// PostOut of all four directions on a 1000 x 1000 relief into real files,
// with a tolerance of 0.001 against without one, as PostOut chooses its
// worker threads and with none: the cost of the simplification. A smooth
// relief loses most of its points; a rough one (noise larger than the
// tolerance) keeps nearly all, so its ratio is the simplification's
// overhead.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fakes.h"
#include "model/field_values.h"
#include "model/output_settings.h"
#include "model/working_state.h"
#include "platform/text_output.h"
#include "posting/post_out.h"
#include "ratio.h"

namespace {

namespace fs = std::filesystem;

// One relief with the fields and the temporary folder to post it into. The smooth and the rough
// one differ only in the noise added to z.
struct Setup {
  tessary::WorkingState state;
  tessary::FieldValues fields;
  fs::path folder;

  explicit Setup(bool rough) {
    std::string pattern = (fs::temp_directory_path() / "tessary-bench-simplify-XXXXXX").string();
    // mkdtemp fills in the X's in place, which gives each Setup a folder of its own although both
    // start from the same pattern.
    folder = mkdtemp(pattern.data());
    const int n = 1000;
    state.GridNX = state.GridNY = n;
    state.Vmap.Resize(n, n);
    for (int i = 0; i <= n; ++i)
      for (int j = 0; j <= n; ++j) {
        const double x = i * 0.001, y = j * 0.001;
        double z = 0.5 + 0.25 * std::sin(x * 17) + 0.25 * std::cos(y * 23);
        if (rough) {  // a hash of (i, j): noise with no straight runs
          // Multiplication binds tighter than ^, so each index is scaled before the two are mixed.
          // The arithmetic is unsigned and wraps modulo 2^32 by definition, and the same (i, j)
          // gives the same noise in each run.
          std::uint32_t h = static_cast<std::uint32_t>(i) * 73856093u ^ static_cast<std::uint32_t>(j) * 19349663u;
          h = (h ^ (h >> 15)) * 2246822519u;
          // The low 8 bits are dropped and the rest reduced to 0 to 999, which adds 0 to 0.0999 to
          // z, up to about 100 times the tolerance. For h = 256500 the shift gives 1001, the
          // remainder is 1 and z grows by 0.0001.
          z += 0.1 * ((h >> 8) % 1000) / 1000.0;
        }
        state.Vmap(i, j) = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
      }
    fields.dir = {true, true, true, true};
    fields.out_file = (folder / "relief.nc").string();
  }
  ~Setup() { fs::remove_all(folder); }
};

// The first call builds both reliefs, whichever one it asks for. Post calls this before its timed
// loop, so the building is not measured, and both grids then stay in memory until the program
// exits.
Setup& TheSetup(bool rough) {
  static Setup smooth_setup(false), rough_setup(true);
  return rough ? rough_setup : smooth_setup;
}

// The body shared by all eight benchmarks, which differ only in these arguments. A tolerance of 0
// stands for posting without simplification. Each iteration posts to the same out_file of its
// relief again.
void Post(benchmark::State& state, double tolerance, tessary::TextWorkers workers, bool rough = false) {
  Setup& setup = TheSetup(rough);
  tessary::FileOutput output;
  tessary::OutputSettings settings;
  settings.tolerance = tolerance;
  for (auto _ : state) {
    // Recreated for each iteration so that messages do not pile up.
    tessary::testing::RecordingMessages messages;
    if (!tessary::PostOut(setup.state, setup.fields, messages, output, tessary::NoProgress(), workers,
                          std::nullopt, settings))
      state.SkipWithError("PostOut failed");
  }
}

// Empty braces leave the workers at their defaults, where PostOut chooses, while {0, 0} in the
// OnOneThread variants asks for none. The fourth argument picks the rough relief and is false when
// left out.
void BM_PlainPost(benchmark::State& state) { Post(state, 0, {}); }
void BM_SimplifiedPost(benchmark::State& state) { Post(state, 0.001, {}); }
void BM_PlainPostOnOneThread(benchmark::State& state) { Post(state, 0, {0, 0}); }
void BM_SimplifiedPostOnOneThread(benchmark::State& state) { Post(state, 0.001, {0, 0}); }
void BM_RoughPlainPost(benchmark::State& state) { Post(state, 0, {}, true); }
void BM_RoughSimplifiedPost(benchmark::State& state) { Post(state, 0.001, {}, true); }
void BM_RoughPlainPostOnOneThread(benchmark::State& state) { Post(state, 0, {0, 0}, true); }
void BM_RoughSimplifiedPostOnOneThread(benchmark::State& state) { Post(state, 0.001, {0, 0}, true); }
BENCHMARK(BM_RoughPlainPost)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RoughSimplifiedPost)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RoughPlainPostOnOneThread)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RoughSimplifiedPostOnOneThread)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainPost)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SimplifiedPost)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainPostOnOneThread)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SimplifiedPostOnOneThread)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  // The two sides of each ratio share the relief and the worker setting and differ only in the
  // tolerance, so 1 means that simplifying costs nothing overall. On the smooth relief it can fall
  // below 1, since dropped points need not be formatted or written.
  return tessary::bench::RunRatios(
      argc, argv,
      {{"simplify_vs_plain_post", "BM_SimplifiedPost/iterations:5", "BM_PlainPost/iterations:5"},
       {"simplify_vs_plain_post_one_thread", "BM_SimplifiedPostOnOneThread/iterations:5",
        "BM_PlainPostOnOneThread/iterations:5"},
       {"simplify_vs_plain_post_rough", "BM_RoughSimplifiedPost/iterations:5", "BM_RoughPlainPost/iterations:5"},
       {"simplify_vs_plain_post_rough_one_thread", "BM_RoughSimplifiedPostOnOneThread/iterations:5",
        "BM_RoughPlainPostOnOneThread/iterations:5"}});
}
