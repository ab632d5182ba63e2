#pragma once

#include <QPoint>
#include <QScrollArea>
#include <QSize>
#include <functional>

class QAction;
class QWheelEvent;

namespace tessary {

// Moves a shown window so its frame (title bar included) lies within its
// screen's available area, as far as it fits.
void KeepOnScreen(QWidget& window);

// What a zoom area shows: a widget drawing a picture of NaturalSize()
// pixels, each as a block of scale x by scale y screen pixels.
class ZoomContent {
 public:
  virtual ~ZoomContent() = default;
  virtual QSize NaturalSize() const = 0;
  // Resizes the widget to the scaled size and repaints it.
  virtual void SetScale(double x, double y) = 0;
};

// A scroll area that zooms its content: Ctrl and the wheel, Ctrl+plus (or
// Ctrl+=), Ctrl+minus, Ctrl+0 (fit the screen), Ctrl+1 (one to one), the
// same in its context menu; panned by the scroll bars or by dragging with the left
// button. It sizes its window around the zoomed content, never larger than
// the room the screen has for it.
class ZoomArea final : public QScrollArea {
  Q_OBJECT

 public:
  // content must be a QWidget deriving from ZoomContent.
  ZoomArea(QWidget* window, QWidget* content);

  static constexpr double kMinZoom = 1.0 / 64, kMaxZoom = 64;

  double Zoom() const { return zoom_; }
  // Picture pixels per screen pixel across and down, before the zoom; a
  // stretch of 1, 2 draws each picture pixel twice as high as it is wide.
  void SetStretch(double x, double y);
  // Zooms keeping the picture point under `anchor` (in viewport pixels)
  // where it is; without one, the centre of the view.
  void SetZoom(double zoom, QPointF anchor = QPointF(-1, -1));
  void ZoomIn(QPointF anchor = QPointF(-1, -1));
  void ZoomOut(QPointF anchor = QPointF(-1, -1));
  void ZoomToFit();
  void OneToOne() { SetZoom(1.0); }

  // For a new picture: one to one when it fits the screen's room,
  // otherwise zoomed to fit; the window fitted around it. A picture whose
  // longer side is under half the smallest shown (SetSmallestShown) opens
  // doubled, and doubled again, as long as that side stays within it.
  void Reset();
  // Pixels on the longer side that a small picture is zoomed up to at
  // Reset; 0, the default, leaves it one to one.
  void SetSmallestShown(int pixels) { smallest_shown_ = pixels; }
  // The largest zoom that shows the whole picture within the room.
  double FitZoom() const;
  // The room the screen's available area leaves the window's client area
  // (the available area less the window's frame); for content larger than
  // that one to one, no more than the limit leaves.
  QSize Room() const;
  // The most the window may take, its frame included, when its content
  // is zoomed down to fit anyway; asked afresh each time, an empty size
  // leaves the screen's available area.
  void SetRoomLimit(std::function<QSize()> limit) { room_limit_ = std::move(limit); }
  // Fits the window around the zoomed content, within the room, and moves
  // it back onto the screen when its frame sticks out.
  void FitWindow();

  QAction* zoom_in_action() const { return zoom_in_; }
  QAction* zoom_out_action() const { return zoom_out_; }
  QAction* fit_action() const { return fit_; }
  QAction* one_to_one_action() const { return one_to_one_; }

 protected:
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ApplyScale();
  // Ctrl and key: plus or = zoom in, minus out, 0 fits, 1 one to one.
  bool ZoomKey(int key);

  int smallest_shown_ = 0;
  std::function<QSize()> room_limit_;
  QWidget* window_;
  QWidget* content_widget_;
  ZoomContent* content_;
  double zoom_ = 1.0, stretch_x_ = 1.0, stretch_y_ = 1.0;
  double wheel_angle_ = 0;  // eighths of a degree not yet turned into a zoom step
  bool dragging_ = false;
  QPoint drag_from_;
  QAction *zoom_in_, *zoom_out_, *fit_, *one_to_one_;
};

}  // namespace tessary
