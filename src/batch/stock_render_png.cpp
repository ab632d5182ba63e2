/*
 * Renders a finished simulation into an RGB image row by row, encodes that as PNG in memory and
 * hands the bytes to WriteStaged, so nothing is written when the image or its encoding fails.
 */
#include "batch/stock_render_png.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <string_view>

#include "model/message_catalogue.h"
#include "platform/messages.h"
#include "platform/pixel_sink.h"
#include "posting/pending_file.h"
#include "simulation/job_simulation.h"
#include "simulation/render_stock.h"

namespace tessary {
namespace {

class ImageRows final : public RgbPixelSink {
 public:
  explicit ImageRows(QImage& image) : image_(image) {}
  void SetRow(int row, const PixelRGB* pixels, int columns) override {
    // Format_RGB888 keeps three bytes a pixel in the order R, G, B, so pixel 2 fills bytes 6 to 8.
    uchar* line = image_.scanLine(row);
    for (int x = 0; x < columns; ++x) {
      line[3 * x] = pixels[x].R;
      line[3 * x + 1] = pixels[x].G;
      line[3 * x + 2] = pixels[x].B;
    }
  }

 private:
  QImage& image_;
};

}  // namespace

bool WriteStockRenderPng(const JobSimulation& simulation, PendingFile& file, MessageSink& messages,
                         TextOutput& output) {
  // SetRow checks no bounds, so the image takes its size from the simulation's own plan.
  const RenderSize size = StockRenderSize(simulation.Plan());
  QImage image(size.columns, size.rows, QImage::Format_RGB888);
  if (image.isNull()) {
    messages.Show(WriteFailure(file.Target(), kPreviewTooLargeReason));
    return false;
  }
  ImageRows rows(image);
  RenderStock(simulation.Sim(), simulation.Relief(), simulation.Report().tolerance, rows);
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
    messages.Show(WriteFailure(file.Target(), kPngFailedReason));
    return false;
  }
  // The view borrows the bytes of png, which has to stay alive and unchanged until this call
  // returns.
  return WriteStaged(file, std::string_view(png.constData(), static_cast<std::size_t>(png.size())), messages,
                     output);
}

}  // namespace tessary
