#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "image/qt/image_surface.h"
#include "ui/zoom_area.h"

class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QMouseEvent;
class QPaintEvent;

namespace tessary {

class PictureWindow;

// A picture box measuring in pixels: the surface pictures are decoded onto,
// shown on and sampled from. It keeps what it shows and takes the size of
// each picture set on it; the window shows the very image the colour matrix
// is read from. Zoomed, it is the picture's size times the zoom, and the
// readout still names the picture's own pixel.
class PictureBox final : public QWidget, public ImageSurface, public ZoomContent {
  Q_OBJECT

 public:
  explicit PictureBox(PictureWindow& window);

  void Clear() override;
  void SetPicture(const std::string& path) override;
  void Repaint() override;
  void FitWindow() override;
  // Before any picture the box shows its background, and reports that.
  std::int32_t ColorAt(float x, float y) const override;

  // The picture's size, or the box's own before any picture.
  QSize NaturalSize() const override { return natural_; }
  void SetScale(double x, double y) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  friend class PictureWindow;
  PictureWindow& window_;
  QSize natural_;
  double scale_x_ = 1, scale_y_ = 1;
  // The picture scaled down smoothly, for zooms below one to one.
  QImage reduced_;
};

// The picture window: one picture box (object name "PicMain") at 0, 0 in a
// zoom area, a fixed border, a close box that hides it, and no task-bar
// entry. Only the main window unloads it. Files dropped on it go to the drop
// handler.
class PictureWindow final : public QWidget {
  Q_OBJECT

 public:
  // set_status_text receives the pixel readout.
  explicit PictureWindow(std::function<void(const std::string&)> set_status_text);

  // Fits the window around the picture box: the client area becomes exactly
  // the box's outer size, whatever the frame and title bar take, when that
  // fits the screen; a larger picture is zoomed to fit. Nothing of the last
  // picture's zoom or scrolling is kept.
  void FitToPicture();

  void SetDropHandler(std::function<void(const std::string&)> handler) { drop_ = std::move(handler); }

  PictureBox& picture_box() { return *picture_box_; }
  const PictureBox& picture_box() const { return *picture_box_; }
  ZoomArea& zoom_area() { return *zoom_area_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  friend class PictureBox;
  // The pixel readout: position and colour under the pointer.
  void OnPictureMouseMove(float x, float y);

  PictureBox* picture_box_;
  ZoomArea* zoom_area_;
  std::function<void(const std::string&)> set_status_text_;
  std::function<void(const std::string&)> drop_;
};

}  // namespace tessary
