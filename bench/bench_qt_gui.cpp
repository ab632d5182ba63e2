// "Preview Hmap" with cutter compensation in the real (offscreen) window on
// 500 x 500 cuts, against
// - the bare compensation of the same grid (gui_comp_overhead), and
// - the same steps without a window: generation, the bare compensation and
//   the grey pixels into memory (gui_window_overhead), which leaves what
//   the window itself costs: copying the fields, the worker thread, the
//   progress text, showing.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fakes.h"
#include "heightmap/apply_filters.h"
#include "heightmap/generate_vertices.h"
#include "image/qt/image_surface.h"
#include "image/load_image.h"
#include "model/field_values.h"
#include "model/job_settings.h"
#include "model/working_state.h"
#include "platform/file_dialog.h"
#include "platform/pixel_sink.h"
#include "platform/text_output.h"
#include "preview/render_preview.h"
#include "ratio.h"
#include "ui/main_window.h"
#include "ui/qt_platform.h"

namespace {

using tessary::testing::RecordingMessages;

// Serves both as the picture's side in pixels and as the number of cuts each way.
constexpr int kCuts = 500;
// Path of the picture. main sets it before any benchmark runs, and SetUpJob and NoDialog read it.
std::string g_picture;

// A relief with detail at every scale, 500 x 500 pixels.
bool WritePicture(const QString& path) {
  QImage image(kCuts, kCuts, QImage::Format_RGB32);
  for (int y = 0; y < kCuts; ++y)
    for (int x = 0; x < kCuts; ++x) {
      const double dx = x - 250.0, dy = y - 250.0;
      const double ring = 0.5 + 0.5 * std::sin(std::sqrt(dx * dx + dy * dy) / 9.0);
      // The mask keeps the texture within 0 to 31; at x = 1, y = 1 it is 7 ^ 13 = 10.
      const int texture = ((x * 7) ^ (y * 13)) & 31;
      // The channels stay below 256, past which qRgb would wrap: red reaches at most 199 + 31 =
      // 230, green 200 and blue 219.
      image.setPixel(x, y, qRgb(x * 200 / kCuts + texture, static_cast<int>(200 * ring), y * 220 / kCuts));
    }
  return image.save(path, "BMP");
}

// Answers the window's file dialog without showing one: ShowOpen picks g_picture at once, so the
// click on the browse button cannot block the benchmark.
class NoDialog final : public tessary::FileDialog {
 public:
  void SetFilter(const std::string&) override {}
  bool ShowOpen() override {
    name_ = g_picture;
    return true;
  }
  bool ShowSave() override { return false; }
  std::string FileName() const override { return name_; }
  void SetFileName(const std::string& path) override { name_ = path; }

 private:
  std::string name_;
};

// The job for the two benchmarks without a window. BM_GuiPreviewHmap enters the same picture, cuts
// and compensation through the widgets, and the ratios compare like with like only while the two
// agree.
void SetUpJob(tessary::FieldValues& fields) {
  fields.pic_name = g_picture;
  fields.bound[tessary::kHorzCuts] = std::to_string(kCuts);
  fields.bound[tessary::kVertCuts] = std::to_string(kCuts);
  fields.cutter_comp = true;
}

void BM_BareCompensation(benchmark::State& bench) {
  tessary::WorkingState state;
  tessary::FieldValues fields;
  SetUpJob(fields);
  tessary::ImageSurface surface;
  RecordingMessages messages;
  tessary::NoEvents events;
  tessary::NoProgress progress;
  tessary::LoadImage(state, fields, surface, messages, events);
  // The picture has to be loaded before this. After SkipWithError the timed loop below runs no
  // iterations.
  if (!tessary::GenerateVertices(state, fields, messages)) bench.SkipWithError("no grid");
  // Kept so that each iteration filters the freshly generated grid and not the result of the
  // iteration before. The copying back is done with the timer paused.
  const tessary::Grid<tessary::Vertex> generated = state.Vmap;
  for (auto _ : bench) {
    bench.PauseTiming();
    state.Vmap = generated;
    bench.ResumeTiming();
    tessary::ApplyFilters(state, fields, messages, progress);
    benchmark::DoNotOptimize(state.Vmap.Data());
  }
  // One message is expected for the setup and all iterations together, so a filter pass that
  // reported something each time would be caught here.
  if (messages.shown.size() != 1) bench.SkipWithError("unexpected message");
}
BENCHMARK(BM_BareCompensation)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

class MemoryPixels final : public tessary::PixelSink {
 public:
  void SetPixel(int column, int row, std::uint8_t grey) override {
    // Pixels outside the 503 x 503 square are dropped, the rest stored row by row: column 2 of row
    // 1 lands at 1 * 503 + 2 = 505.
    if (column >= 0 && row >= 0 && column < kSide && row < kSide) pixels[row * kSide + column] = grey;
  }
  static constexpr int kSide = kCuts + 3;
  // The parentheses give the vector its size, all zeros; braces would list its elements instead.
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kSide * kSide);
};

void BM_SameStepsNoWindow(benchmark::State& bench) {
  tessary::WorkingState state;
  tessary::FieldValues fields;
  SetUpJob(fields);
  tessary::ImageSurface surface;
  RecordingMessages messages;
  tessary::NoEvents events;
  tessary::NoProgress progress;
  MemoryPixels sink;
  // Loaded once, outside the timing, because the window's benchmark also picks its picture before
  // its loop.
  tessary::LoadImage(state, fields, surface, messages, events);
  for (auto _ : bench) {
    // Generation is timed here, unlike in BM_BareCompensation, since a click on the preview button
    // includes it.
    if (!tessary::GenerateVertices(state, fields, messages)) bench.SkipWithError("no grid");
    tessary::ApplyFilters(state, fields, messages, progress);
    tessary::RenderPreview(state, sink);
    benchmark::DoNotOptimize(sink.pixels.data());
  }
  if (messages.shown.size() != 1) bench.SkipWithError("unexpected message");
}
BENCHMARK(BM_SameStepsNoWindow)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_GuiPreviewHmap(benchmark::State& bench) {
  // These four are declared before the window and are therefore destroyed after it.
  RecordingMessages messages;
  tessary::QtEventPass events;
  NoDialog dialog;
  tessary::FileOutput output;
  tessary::MainWindow window({messages, events, dialog, output});
  window.Start();
  // Widgets are found by object name, and findChild returns null when none matches, so renaming
  // one in the window means changing it here.
  auto field = [&](int i) { return window.findChild<QLineEdit*>(QStringLiteral("txt_bound_%1").arg(i)); };
  auto button = [&](const char* name) { return window.findChild<QPushButton*>(QLatin1String(name)); };
  button("cmd_browseimage")->click();
  button("Command1")->click();
  field(tessary::kHorzCuts)->setText(QString::number(kCuts));
  field(tessary::kVertCuts)->setText(QString::number(kCuts));
  window.findChild<QCheckBox*>(QStringLiteral("chk_cuttercomp"))->setChecked(true);
  QPushButton* preview = button("Command3");
  for (auto _ : bench) {
    preview->click();  // the job runs on the window's worker thread
    // The click returns while the job is still running, so the iteration lasts until the window
    // reports it done. Processing events lets what the worker posts to this thread arrive, and
    // WaitForMoreEvents sleeps between events instead of spinning.
    while (window.CommandRunning())
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  // The grid size shows that the typed cuts reached the job.
  if (messages.shown.size() != 1 || window.State().GridNX != kCuts)
    bench.SkipWithError("the preview did not run");
}
// Real time is needed because the work is done on another thread, which this thread's CPU time
// would leave out.
BENCHMARK(BM_GuiPreviewHmap)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Qt needs the application object before any widget is created, and it must outlive the windows
  // the benchmarks make.
  QApplication app(argc, argv);
  // Removes itself and the picture when main returns, after the benchmarks have run.
  QTemporaryDir dir;
  g_picture = dir.filePath(QStringLiteral("relief.bmp")).toStdString();
  if (!WritePicture(QString::fromStdString(g_picture))) {
    std::fprintf(stderr, "cannot write %s\n", g_picture.c_str());
    return 1;
  }
  // MinTime and UseRealTime become part of a benchmark's name, so this text has to follow the
  // registration.
  const std::string gui = "BM_GuiPreviewHmap/min_time:3.000/real_time";
  return tessary::bench::RunRatios(
      argc, argv,
      {{"gui_comp_overhead", gui, "BM_BareCompensation/min_time:3.000/real_time"},
       {"gui_window_overhead", gui, "BM_SameStepsNoWindow/min_time:3.000/real_time"}});
}
