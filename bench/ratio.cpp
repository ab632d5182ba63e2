/*
 * Runs the registered benchmarks and turns their timings into the printed figures. The reporter
 * gathers seconds per iteration while the benchmarks run, and RunRatios then looks both sides of
 * each ratio, and each rate's benchmark, up by name in that map. A missing figure does not stop
 * the others.
 */
#include "ratio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>

namespace tessary::bench {
namespace {

// Keeps each run's time and sends the usual table to stderr, so stdout
// holds only the ratio lines.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  bool ReportContext(const Context& context) override {
    // Set before the base class prints its context, which would otherwise go to stdout.
    SetOutputStream(&std::cerr);
    SetErrorStream(&std::cerr);
    return ConsoleReporter::ReportContext(context);
  }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        // Of several repetitions the fastest is the one least disturbed by
        // whatever else the machine was doing.
        const double taken = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        // An entry already there is left as it is by emplace, so a repetition needs the minimum
        // taken explicitly.
        auto [it, fresh] = seconds.emplace(run.benchmark_name(), taken);
        if (!fresh) it->second = std::min(it->second, taken);
      }
    ConsoleReporter::ReportRuns(runs);
  }
  // Keyed by full benchmark name; 20 ms is divided by 1000 and kept as 0.02.
  std::map<std::string, double> seconds;
};

}  // namespace

int RunRatios(int argc, char** argv, const std::vector<Ratio>& ratios, const std::vector<Rate>& rates) {
  benchmark::Initialize(&argc, argv);
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  int status = 0;
  for (const Ratio& ratio : ratios) {
    auto slow = reporter.seconds.find(ratio.slow);
    auto fast = reporter.seconds.find(ratio.fast);
    // A benchmark that was filtered out or failed has no entry; a zero divisor is refused too.
    if (slow == reporter.seconds.end() || fast == reporter.seconds.end() || fast->second <= 0) {
      std::fprintf(stderr, "%s: missing timing\n", ratio.name.c_str());
      status = 1;
      continue;
    }
    std::printf("%s: %.3f\n", ratio.name.c_str(), ratio.scale * slow->second / fast->second);
  }
  for (const Rate& rate : rates) {
    auto timing = reporter.seconds.find(rate.benchmark);
    if (timing == reporter.seconds.end() || timing->second <= 0) {
      std::fprintf(stderr, "%s: missing timing\n", rate.name.c_str());
      status = 1;
      continue;
    }
    // 0.02 seconds an iteration prints as 50.0.
    std::printf("%s: %.1f\n", rate.name.c_str(), 1.0 / timing->second);
  }
  std::fflush(stdout);
  benchmark::Shutdown();
  return status;
}

}  // namespace tessary::bench
