// Loading a picture (decode, then the colour matrix) against the decode
// alone, on a 12-megapixel photograph-sized JPEG.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <cmath>
#include <cstdio>
#include <string>

#include "image/qt/image_surface.h"
#include "image/load_image.h"
#include "model/field_values.h"
#include "model/working_state.h"
#include "platform/messages.h"
#include "ratio.h"

namespace {

// main writes this file anew on each run, before the benchmarks read it.
const std::string kPicture = "/tmp/tessary-bench-load-4000x3000.jpg";

// A smooth gradient with rings and fine texture over it, so the encoder
// has real detail to keep, as in a photograph.
bool WritePicture() {
  QImage image(4000, 3000, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    // RGB32 stores each pixel as one 32-bit QRgb, so a row can be filled directly, without a
    // setPixel call for each of the 12 million pixels.
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const double dx = x - 2000.0, dy = y - 1500.0;
      const double ring = 0.5 + 0.5 * std::sin(std::sqrt(dx * dx + dy * dy) / 40.0);
      const int texture = ((x * 7) ^ (y * 13)) & 15;
      // No channel passes 255, where qRgb would wrap: red reaches at most 199 + 15 = 214, green
      // 199 + 40 = 239 and blue 200 + 15 = 215.
      row[x] = qRgb((x * 200 / 4000) + texture, (y * 200 / 3000) + static_cast<int>(40 * ring),
                    static_cast<int>(200 * ring) + texture);
    }
  }
  QImageWriter writer(QString::fromStdString(kPicture), "JPEG");
  writer.setQuality(90);
  return writer.write(image);
}

// Discards messages; BM_LoadImage looks at state.ImageLoaded to learn whether the load worked.
class NoMessages final : public tessary::MessageSink {
 public:
  void Show(const tessary::Message&) override {}
};

void BM_QtDecode(benchmark::State& bench) {
  for (auto _ : bench) {
    // A new reader for each iteration starts again at the beginning of the file, and the new image
    // makes each decode allocate its own pixels, with nothing carried over.
    QImageReader reader(QString::fromStdString(kPicture));
    QImage image;
    if (!reader.read(&image)) bench.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_QtDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LoadImage(benchmark::State& bench) {
  // The state and the surface are kept from one iteration to the next, so creating them is not
  // timed.
  tessary::WorkingState state;
  tessary::FieldValues fields;
  fields.pic_name = kPicture;
  tessary::ImageSurface surface;
  NoMessages messages;
  tessary::NoEvents events;
  for (auto _ : bench) {
    tessary::LoadImage(state, fields, surface, messages, events);
    if (!state.ImageLoaded) bench.SkipWithError("load failed");
    benchmark::DoNotOptimize(state.ColorMatrix.Data());
  }
}
BENCHMARK(BM_LoadImage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  if (!WritePicture()) {
    std::fprintf(stderr, "cannot write %s\n", kPicture.c_str());
    return 1;
  }
  // Load time over decode time: a result of 1.3 would mean that everything beyond the decode costs
  // 30 percent of it.
  return tessary::bench::RunRatios(
      argc, argv, {{"load_vs_decode", "BM_LoadImage/min_time:2.000", "BM_QtDecode/min_time:2.000"}});
}
