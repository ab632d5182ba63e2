#pragma once

// Benchmarks here are reported as ratios of two timings taken in the same
// run, since the machines are shared and absolute times mean little.

#include <string>
#include <vector>

namespace tessary::bench {

// value = scale x (real time of `slow` / real time of `fast`), both per
// iteration, by their full Google Benchmark names ("BM_Reference/500"); with
// --benchmark_repetitions the fastest repetition of each counts.
struct Ratio {
  std::string name;
  std::string slow;
  std::string fast;
  double scale = 1.0;
};

// value = how many iterations of `benchmark` (its full name) run in a
// second: a frame rate, where one iteration is one frame.
struct Rate {
  std::string name;
  std::string benchmark;
};

// Runs the registered benchmarks (honouring the usual --benchmark_* flags)
// and prints one "name: value" line per ratio and per rate on stdout.
// Returns non-zero when a timing is missing.
int RunRatios(int argc, char** argv, const std::vector<Ratio>& ratios, const std::vector<Rate>& rates = {});

}  // namespace tessary::bench
