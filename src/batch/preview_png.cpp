/*
 * Draws the preview into a grey image through a pixel sink, encodes it as PNG in memory and only
 * then creates the pending file. A failure while drawing or encoding therefore has no temporary to
 * discard.
 */
#include "batch/preview_png.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <cstring>
#include <string_view>

#include "model/message_catalogue.h"
#include "model/working_state.h"
#include "platform/messages.h"
#include "platform/pixel_sink.h"
#include "platform/text_output.h"
#include "posting/pending_file.h"
#include "preview/render_preview.h"

namespace tessary {
namespace {

class ImageSink final : public PixelSink {
 public:
  explicit ImageSink(QImage& image) : image_(image) {}
  void SetPixel(int column, int row, std::uint8_t grey) override { image_.scanLine(row)[column] = grey; }
  // Rows are copied singly because QImage pads each scan line to a multiple of four bytes while
  // greys is packed: with 5 columns, row 2 starts at byte 10 of greys but byte 16 of the image.
  void SetPixels(int columns, int rows, const std::uint8_t* greys) override {
    for (int row = 0; row < rows; ++row)
      std::memcpy(image_.scanLine(row), greys + static_cast<std::size_t>(row) * columns, columns);
  }

 private:
  QImage& image_;
};

}  // namespace

bool WritePreviewPng(const WorkingState& state, PendingFile& file, MessageSink& messages,
                     TextOutput& output) {
  QImage image(state.GridNX + 1, state.GridNY + 1, QImage::Format_Grayscale8);
  if (image.isNull()) {
    messages.Show(WriteFailure(file.Target(), kPreviewTooLargeReason));
    return false;
  }
  // A new QImage holds uninitialised memory; this makes pixels the sink is never given black.
  image.fill(0);
  ImageSink sink(image);
  RenderPreview(state, sink);
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
    messages.Show(WriteFailure(file.Target(), kPngFailedReason));
    return false;
  }

  // From Create on, a failure also has to discard the file.
  auto fail = [&] {
    file.Discard(output);
    messages.Show(WriteFailure(file.Target(), file.Reason()));
    return false;
  };
  if (!file.Create(output)) return fail();
  file.Append(std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
  if (!file.Finish()) return fail();
  return true;
}

}  // namespace tessary
