// FormatCoord against the plain %.7g reference on the same mixed values.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "format/format_coord.h"
#include "format/format_coord_reference.h"
#include "ratio.h"

namespace {

// A million values: whole numbers, tiny ones, ones of 1000 and more, and
// ordinary coordinates, a quarter each, shuffled.
const std::vector<float>& MixedValues() {
  // The list is built on the first call and then shared, so both benchmarks format the same
  // values. Each fetches it before its timed loop, which keeps the building out of the timing.
  static const std::vector<float> values = [] {
    // A fixed seed repeats the same sequence from run to run with the same standard library.
    std::mt19937 random(7);
    std::vector<float> v;
    v.reserve(1000000);
    std::uniform_int_distribution<int> whole(-32768, 32767);
    std::uniform_real_distribution<float> tiny(-0.001f, 0.001f);
    std::uniform_real_distribution<float> large(1000.0f, 32767.0f);
    std::uniform_real_distribution<float> ordinary(-1000.0f, 1000.0f);
    for (int n = 0; n < 250000; ++n) {
      v.push_back(static_cast<float>(whole(random)));
      v.push_back(tiny(random));
      // The sign follows the parity of n: n = 0 gives a value of -1000 or below, n = 1 one of 1000
      // or above.
      v.push_back(n % 2 ? large(random) : -large(random));
      v.push_back(ordinary(random));
    }
    // Unshuffled, the four kinds would come in a fixed cycle that a branch predictor could learn.
    std::shuffle(v.begin(), v.end(), random);
    return v;
  }();
  return values;
}

void BM_FormatCoord(benchmark::State& state) {
  const std::vector<float>& values = MixedValues();
  char text[tessary::kCoordTextMax];
  for (auto _ : state) {
    long total = 0;
    for (float value : values) {
      // The same buffer is overwritten for each value, and the sum keeps the returned numbers in
      // use.
      total += tessary::FormatCoord(value, text);
      benchmark::DoNotOptimize(text);
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_FormatCoord)->Unit(benchmark::kMillisecond);

void BM_Reference(benchmark::State& state) {
  const std::vector<float>& values = MixedValues();
  for (auto _ : state) {
    long total = 0;
    for (float value : values)
      total += static_cast<long>(tessary::testing::ReferenceFormatCoord(value)->size());
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_Reference)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return tessary::bench::RunRatios(argc, argv, {{"format_coord_speedup", "BM_Reference", "BM_FormatCoord"}});
}
