// The stock simulation of the 1000 x 1000-cut job over a 1 x 1 part (the
// default cutter, cut up and cut left, 4 cells per grid step) against
// posting the same job into real files, both on every core; the simulation
// on one core against the brute-force reference (the ball set down 16
// times along each move, every cell within reach each time) on the first
// passes of the job; on one core against every core, on a quarter of the
// part's width and height at the same spacing; every other cutter shape
// against the ball on that quarter, on one core; and plain arithmetic on
// one core against every core, for what the machine itself allows.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fakes.h"
#include "model/field_values.h"
#include "model/working_state.h"
#include "platform/text_output.h"
#include "posting/pass_planner.h"
#include "posting/post_out.h"
#include "ratio.h"
#include "simulation/simulator.h"

namespace {

namespace fs = std::filesystem;
using namespace tessary;

const unsigned kThreads = std::max(1u, std::thread::hardware_concurrency());
constexpr double kRadius = 0.0625;  // "Cutter Dia.:" as compensation reads it
const bool kDirs[kDirBoxCount] = {true, false, true, false};
const ZSettings kZ{0.1f, 0.0f, -0.1f, 0.01f, 0.01f, 0.1f};

struct Job {
  WorkingState state;
  FieldValues fields;
  fs::path folder;

  explicit Job(int n, double width) {
    std::string pattern = (fs::temp_directory_path() / "tessary-bench-sim-XXXXXX").string();
    folder = mkdtemp(pattern.data());
    state.GridNX = state.GridNY = n;
    state.StepX = state.StepY = static_cast<float>(width / n);
    state.Vmap.Resize(n, n);
    for (int i = 0; i <= n; ++i)
      for (int j = 0; j <= n; ++j) {
        const double x = i * width / n, y = j * width / n;
        const double z = 0.5 + 0.25 * std::sin(x * 17) + 0.25 * std::cos(y * 23);
        state.Vmap(i, j) = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
      }
    for (int d = 0; d < kDirBoxCount; ++d) fields.dir[d] = kDirs[d];
    fields.out_file = (folder / "relief.nc").string();
  }
  ~Job() { fs::remove_all(folder); }

  StockPlan Plan() const {
    StockLayout layout;
    layout.step_x = state.StepX;
    layout.step_y = state.StepY;
    layout.cuts_x = state.GridNX;
    layout.cuts_y = state.GridNY;
    layout.radius = kRadius;
    layout.top = kZ.stock_top;
    return *PlanStock(layout);
  }

  // Every move of the job (or of its first `passes`) into the simulator.
  // A cutter other than the ball of kRadius when given.
  void Simulate(unsigned threads, bool tiled, int passes = -1, const Cutter* cutter = nullptr) const {
    SimulationOptions options;
    options.threads = threads;
    options.tiled = tiled;
    options.feed = 15;
    Simulator simulator = cutter != nullptr ? Simulator(Plan(), *cutter, kZ.stock_top, options)
                                            : Simulator(Plan(), kRadius, kZ.stock_top, options);
    const PassPlanner planner(state.Vmap, kDirs, kZ);
    const int count = passes < 0 ? planner.PassCount() : passes;
    for (int pass = 0; pass < count; ++pass) planner.Plan(pass, simulator);
    simulator.Finish();
    benchmark::DoNotOptimize(simulator.Stock().z.data());
  }
};

Job& FullJob() {
  static Job job(1000, 1.0);
  return job;
}
Job& QuarterJob() {
  static Job job(250, 0.25);
  return job;
}

void BM_Post(benchmark::State& state) {
  Job& job = FullJob();
  FileOutput output;
  for (auto _ : state) {
    testing::RecordingMessages messages;
    if (!PostOut(job.state, job.fields, messages, output, NoProgress())) state.SkipWithError("PostOut failed");
  }
}
BENCHMARK(BM_Post)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Simulate(benchmark::State& state) {
  for (auto _ : state) FullJob().Simulate(kThreads, true);
}
BENCHMARK(BM_Simulate)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The first four passes, on one core.
constexpr int kFewPasses = 4;
void BM_SimulateFewPasses(benchmark::State& state) {
  for (auto _ : state) QuarterJob().Simulate(1, true, kFewPasses);
}
BENCHMARK(BM_SimulateFewPasses)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The reference: every feed move's ball set down 16 times, every cell
// within reach (a move is a quarter of a cell's width at most apart).
class SampledSink final : public ToolpathSink {
 public:
  explicit SampledSink(StockField& stock) : stock_(stock) {}
  void Add(const Move& move) override {
    const Point3 to{move.x, move.y, move.z};
    if (started_ && std::min(at_.z, to.z) < kZ.stock_top) SweepSampled(stock_, at_, to, kRadius, 16);
    at_ = to;
    started_ = true;
  }

 private:
  StockField& stock_;
  Point3 at_;
  bool started_ = false;
};

void BM_ReferenceFewPasses(benchmark::State& state) {
  const Job& job = QuarterJob();
  const StockPlan plan = job.Plan();
  for (auto _ : state) {
    StockField stock;
    stock.Reset(plan.x0, plan.y0, plan.hx, plan.hy, plan.columns, plan.rows, kZ.stock_top);
    SampledSink sink(stock);
    const PassPlanner planner(job.state.Vmap, kDirs, kZ);
    for (int pass = 0; pass < kFewPasses; ++pass) planner.Plan(pass, sink);
    benchmark::DoNotOptimize(stock.z.data());
  }
}
BENCHMARK(BM_ReferenceFewPasses)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_SimulateQuarter(benchmark::State& state) {
  const unsigned threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) QuarterJob().Simulate(threads, true);
}
BENCHMARK(BM_SimulateQuarter)->Arg(1)->Arg(kThreads)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Every shape at the ball's reach over the quarter job on one core, the
// ball first (as the ball, its own closed form).
const Cutter kShapes[] = {
    Cutter::Ball(static_cast<float>(kRadius)),
    Cutter::Flat(static_cast<float>(kRadius)),
    Cutter::BullNose(kRadius, 0.02),
    Cutter::VBit(static_cast<float>(kRadius), 30 * 3.14159265358979323846 / 180, 0),
    Cutter::TaperedBall(static_cast<float>(kRadius), 0.015, 10 * 3.14159265358979323846 / 180),
};
void BM_SimulateShape(benchmark::State& state) {
  const Cutter& cutter = kShapes[state.range(0)];
  for (auto _ : state) QuarterJob().Simulate(1, true, -1, state.range(0) == 0 ? nullptr : &cutter);
}
BENCHMARK(BM_SimulateShape)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The machine's own share of sim_parallel_efficiency: arithmetic alone,
// square roots, products and sums in double precision on independent
// lanes, as the sweep's tests are, with no memory to share, the same work
// split over one thread and over every core. On a shared host this falls
// well short of 1 by itself.
double Arithmetic(long rounds, double seed) {
  double lanes[32];
  for (int k = 0; k < 32; ++k) lanes[k] = seed + k;
  for (long n = 0; n < rounds; ++n)
    for (double& v : lanes) v = std::sqrt(v * 1.0000001 + 0.25);
  double sum = 0;
  for (double v : lanes) sum += v;
  return sum;
}
void BM_MachineArithmetic(benchmark::State& state) {
  const unsigned threads = static_cast<unsigned>(state.range(0));
  constexpr long kRounds = 3'000'000;
  for (auto _ : state) {
    std::vector<double> sums(threads);
    {
      std::vector<std::jthread> workers;
      for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&sums, t, threads] { sums[t] = Arithmetic(kRounds / threads, t); });
    }
    benchmark::DoNotOptimize(sums.data());
  }
}
BENCHMARK(BM_MachineArithmetic)->Arg(1)->Arg(kThreads)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const std::string all = std::to_string(kThreads);
  return bench::RunRatios(
      argc, argv,
      {{"sim_vs_post", "BM_Simulate/iterations:1/real_time", "BM_Post/iterations:3/real_time"},
       {"sim_speedup_1t", "BM_ReferenceFewPasses/iterations:1/real_time", "BM_SimulateFewPasses/iterations:3/real_time"},
       {"sim_parallel_efficiency", "BM_SimulateQuarter/1/iterations:2/real_time",
        "BM_SimulateQuarter/" + all + "/iterations:2/real_time", 1.0 / kThreads},
       {"machine_arithmetic_parallel_efficiency", "BM_MachineArithmetic/1/iterations:2/real_time",
        "BM_MachineArithmetic/" + all + "/iterations:2/real_time", 1.0 / kThreads},
       // The ball's time over each shape's: above 1, faster than the ball.
       {"sim_flat_vs_ball", "BM_SimulateShape/0/iterations:2/real_time", "BM_SimulateShape/1/iterations:2/real_time"},
       {"sim_bull_vs_ball", "BM_SimulateShape/0/iterations:2/real_time", "BM_SimulateShape/2/iterations:2/real_time"},
       {"sim_vbit_vs_ball", "BM_SimulateShape/0/iterations:2/real_time", "BM_SimulateShape/3/iterations:2/real_time"},
       {"sim_taper_vs_ball", "BM_SimulateShape/0/iterations:2/real_time", "BM_SimulateShape/4/iterations:2/real_time"}});
}
