#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "platform/pixel_sink.h"
#include "ui/zoom_area.h"

class QPaintEvent;
class QResizeEvent;
class QToolButton;

namespace tessary {

// A picture box measuring in pixels that keeps what is drawn on it in a
// persistent image, shown when it is refreshed and whenever the window
// needs repainting. Zoomed, each pixel is a block of its own grey.
class HeightmapBox final : public QWidget, public PixelSink, public ZoomContent {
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

  // The persistent image's size.
  QSize NaturalSize() const override { return QSize(width_, height_); }
  void SetScale(double x, double y) override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The persistent image seen as a picture, without copying.
  QImage View() const;

  // Row by row, 0xffRRGGBB; kept here rather than in a QImage so a pixel
  // costs one store, not a call that checks whether the image is shared.
  std::vector<std::uint32_t> pixels_;
  int width_ = 0, height_ = 0;
  double scale_x_ = 1, scale_y_ = 1;
};

// The heightmap preview window: one box (object name "pic_hmap") at 0, 0 in
// a zoom area, a fixed border and a close box. Closing destroys it; the
// next preview makes a new one. Its context menu zooms, switches to the
// part's proportions and asks for the 3D view, as does a small button over
// its top right corner.
class PreviewWindow final : public QWidget {
  Q_OBJECT

 public:
  PreviewWindow();

  // A preview shorter than this on its longer side opens zoomed up to it
  // in doublings.
  static constexpr int kSmallestPreview = 256;

  // Fits the window around the heightmap box: the client area becomes
  // exactly the box's outer size when that fits the screen, at one to one
  // (or at the part's proportions), doubled while its longer side stays
  // within kSmallestPreview; a larger preview is zoomed to fit.
  void FitToHeightmap();

  // The part's size of one grid step across and down, for showing the
  // preview at the part's proportions.
  void SetGridSteps(double across, double down);
  // Shows each grid point as wide as its step across and as high as its
  // step down, never less than one pixel; off, one pixel each way.
  void SetPartProportions(bool on);
  bool PartProportions() const { return proportions_; }

  HeightmapBox& heightmap_box() { return *heightmap_box_; }
  ZoomArea& zoom_area() { return *zoom_area_; }

 signals:
  // The user asked for the 3D view of the stock: its button (object name
  // "cmd_stock_view"), its menu entry or Ctrl+3.
  void StockViewRequested();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ApplyProportions();
  void PlaceStockButton();

  HeightmapBox* heightmap_box_;
  ZoomArea* zoom_area_;
  double step_across_ = 1, step_down_ = 1;
  bool proportions_ = false;
  QAction* proportions_action_;
  QToolButton* stock_button_;
};

}  // namespace tessary
