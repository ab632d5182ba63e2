// PostOut of all four directions on a 1000 x 1000 grid into real files,
// against writing the same bytes, already in memory, through the same
// FileOutput (temporary, one Write, Finish, rename) into the same folder;
// once as PostOut chooses its worker threads, once with none.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "fakes.h"
#include "model/field_values.h"
#include "model/working_state.h"
#include "platform/text_output.h"
#include "support/memory_files.h"
#include "posting/post_out.h"
#include "ratio.h"

namespace {

namespace fs = std::filesystem;

// The grid, the job's fields and the output folder shared by the three benchmarks, with the bytes
// that BM_RawWrite needs. The constructor posts the job once into memory, so the raw write handles
// the same content as the timed PostOut.
struct Setup {
  tessary::WorkingState state;
  tessary::FieldValues fields;
  fs::path folder;
  std::string toolpath_bytes, line_bytes;

  Setup() {
    std::string pattern = (fs::temp_directory_path() / "tessary-bench-post-XXXXXX").string();
    // mkdtemp replaces the X's in place and so needs the string's own writable buffer.
    folder = mkdtemp(pattern.data());
    const int n = 1000;
    state.GridNX = state.GridNY = n;
    state.Vmap.Resize(n, n);
    // Both ends are included: 1000 cuts make 1001 x 1001 vertices.
    for (int i = 0; i <= n; ++i)
      for (int j = 0; j <= n; ++j) {
        const double x = i * 0.001, y = j * 0.001;
        // Both waves together swing by at most 0.5, so z stays between 0 and 1.
        const double z = 0.5 + 0.25 * std::sin(x * 17) + 0.25 * std::cos(y * 23);
        state.Vmap(i, j) = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
      }
    fields.dir = {true, true, true, true};
    fields.out_file = (folder / "relief.nc").string();

    tessary::testing::MemoryFiles memory;
    tessary::testing::RecordingMessages messages;
    tessary::PostOut(state, fields, messages, memory, tessary::NoProgress());
    // The posting leaves two files, keyed by path: the toolpath under out_file itself and the
    // lines under the same name with .cdl added.
    toolpath_bytes = std::move(memory.files[fields.out_file]);
    line_bytes = std::move(memory.files[fields.out_file + ".cdl"]);
  }
  ~Setup() { fs::remove_all(folder); }
};

// Built on the first call, which each benchmark makes before its timed loop, so neither the grid
// nor the posting into memory is timed. As a static it lasts until the program exits, when its
// destructor removes the folder.
Setup& TheSetup() {
  static Setup setup;
  return setup;
}

void BM_PostOut(benchmark::State& state) {
  Setup& setup = TheSetup();
  tessary::FileOutput output;
  for (auto _ : state) {
    // A new recorder for each iteration keeps messages from piling up over the run.
    tessary::testing::RecordingMessages messages;
    if (!tessary::PostOut(setup.state, setup.fields, messages, output, tessary::NoProgress())) state.SkipWithError("PostOut failed");
  }
}
BENCHMARK(BM_PostOut)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same with no worker threads: every block formatted on the calling
// thread between its writes.
void BM_PostOutOnOneThread(benchmark::State& state) {
  Setup& setup = TheSetup();
  tessary::FileOutput output;
  for (auto _ : state) {
    tessary::testing::RecordingMessages messages;
    if (!tessary::PostOut(setup.state, setup.fields, messages, output, tessary::NoProgress(), {0, 0}))
      state.SkipWithError("PostOut failed");
  }
}
BENCHMARK(BM_PostOutOnOneThread)->Unit(benchmark::kMillisecond)->Iterations(5);

// The && chain fixes the order: the temporary must be written and finished before it replaces the
// target. A failed step stops the chain, so the target is not replaced by an incomplete file.
bool WriteWhole(tessary::TextOutput& output, const std::string& target, const std::string& bytes) {
  std::string temp, reason;
  auto sink = output.CreateBeside(target, temp, reason);
  return sink && sink->Write(bytes) && sink->Finish() && output.Replace(temp, target, reason);
}

void BM_RawWrite(benchmark::State& state) {
  Setup& setup = TheSetup();
  tessary::FileOutput output;
  // A name other than relief.nc keeps these writes off the files BM_PostOut leaves in the same
  // folder.
  const std::string toolpath = (setup.folder / "raw.nc").string();
  for (auto _ : state) {
    if (!WriteWhole(output, toolpath, setup.toolpath_bytes) ||
        !WriteWhole(output, toolpath + ".cdl", setup.line_bytes))
      state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_RawWrite)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  // Each ratio is the first benchmark's time over the second's. The names must include the suffix
  // that Iterations(5) adds, so a changed count has to be changed here too.
  return tessary::bench::RunRatios(
      argc, argv,
      {{"post_out_vs_raw_write", "BM_PostOut/iterations:5", "BM_RawWrite/iterations:5"},
       {"post_out_one_thread_vs_raw_write", "BM_PostOutOnOneThread/iterations:5", "BM_RawWrite/iterations:5"}});
}
