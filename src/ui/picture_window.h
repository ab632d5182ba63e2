#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "image/qt/image_surface.h"

class QCloseEvent;
class QMouseEvent;
class QPaintEvent;

namespace tessary {

class PictureWindow;

// A picture box measuring in pixels: the surface pictures are decoded onto,
// shown on and sampled from. It keeps what it shows and takes the size of
// each picture set on it; the window shows the very image the colour matrix
// is read from.
class PictureBox final : public QWidget, public ImageSurface {
  Q_OBJECT

 public:
  explicit PictureBox(PictureWindow& window);

  void Clear() override;
  void SetPicture(const std::string& path) override;
  void Repaint() override;
  void FitWindow() override;
  // Before any picture the box shows its background, and reports that.
  std::int32_t ColorAt(float x, float y) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  PictureWindow& window_;
};

// The picture window: one picture box PicMain at 0, 0, a fixed border, no
// close box and no task-bar entry. Only the main window unloads it.
class PictureWindow final : public QWidget {
  Q_OBJECT

 public:
  // stat_text receives the pixel readout.
  explicit PictureWindow(std::function<void(const std::string&)> stat_text);

  // Fits the window around PicMain: the client area becomes exactly the
  // picture box's outer size, whatever the frame and title bar take.
  void resizeme();

  PictureBox& PicMain() { return *PicMain_; }
  const PictureBox& PicMain() const { return *PicMain_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  friend class PictureBox;
  // The pixel readout: position and colour under the pointer.
  void PicMain_MouseMove(float x, float y);

  PictureBox* PicMain_;
  std::function<void(const std::string&)> stat_text_;
};

}  // namespace tessary
