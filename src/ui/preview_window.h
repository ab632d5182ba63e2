#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "platform/pixel_sink.h"

class QPaintEvent;

namespace tessary {

// A picture box measuring in pixels that keeps what is drawn on it in a
// persistent image, shown when it is refreshed and whenever the window
// needs repainting.
class HeightmapBox final : public QWidget, public PixelSink {
  Q_OBJECT

 public:
  explicit HeightmapBox(QWidget* parent);

  // Sets the box's outer size in pixels. What was drawn stays where it was;
  // new area shows the background. A size that cannot be held is left as
  // it was.
  void SetOuterSize(int width, int height);
  // Pixels off the box are left alone.
  void SetPixel(int column, int row, std::uint8_t grey) override;
  void SetPixels(int columns, int rows, const std::uint8_t* greys) override;
  // Shows the persistent image at once.
  void Refresh();

  // A copy of the persistent image.
  QImage Image() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The persistent image seen as a picture, without copying.
  QImage View() const;

  // Row by row, 0xffRRGGBB; kept here rather than in a QImage so a pixel
  // costs one store, not a call that checks whether the image is shared.
  std::vector<std::uint32_t> pixels_;
  int width_ = 0, height_ = 0;
};

// The heightmap preview window: one box (object name "pic_hmap") at 0, 0, a
// fixed border and a close box. Closing destroys it; the next preview makes
// a new one.
class PreviewWindow final : public QWidget {
  Q_OBJECT

 public:
  PreviewWindow();

  // Fits the window around the heightmap box: the client area becomes
  // exactly the box's outer size.
  void FitToHeightmap();

  HeightmapBox& heightmap_box() { return *heightmap_box_; }

 private:
  HeightmapBox* heightmap_box_;
};

}  // namespace tessary
