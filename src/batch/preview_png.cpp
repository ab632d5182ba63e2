#include "batch/preview_png.h"

#include <QImage>
#include <QSaveFile>
#include <cstring>

#include "model/working_state.h"
#include "platform/messages.h"
#include "platform/pixel_sink.h"
#include "preview/render_preview.h"

namespace tessary {
namespace {

class ImageSink final : public PixelSink {
 public:
  explicit ImageSink(QImage& image) : image_(image) {}
  void SetPixel(int column, int row, std::uint8_t grey) override { image_.scanLine(row)[column] = grey; }
  void SetPixels(int columns, int rows, const std::uint8_t* greys) override {
    for (int row = 0; row < rows; ++row)
      std::memcpy(image_.scanLine(row), greys + static_cast<std::size_t>(row) * columns, columns);
  }

 private:
  QImage& image_;
};

}  // namespace

bool WritePreviewPng(const WorkingState& state, const std::string& path, MessageSink& messages) {
  const QString name = QString::fromStdString(path);
  QImage image(state.GridNX + 1, state.GridNY + 1, QImage::Format_Grayscale8);
  if (image.isNull()) {
    messages.Show("Could not write \"" + path + "\": the preview is too large for a picture.");
    return false;
  }
  image.fill(0);
  ImageSink sink(image);
  RenderPreview(state, sink);
  // QSaveFile writes beside the target and renames it over it on commit.
  QSaveFile file(name);
  if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
    std::string reason = file.errorString().toStdString();
    messages.Show("Could not write \"" + path + "\": " + (reason.empty() ? "the PNG could not be written" : reason));
    return false;
  }
  return true;
}

}  // namespace tessary
