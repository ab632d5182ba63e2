#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <functional>
#include <optional>

#include "platform/text_output.h"
#include "preview/stock_render.h"
#include "preview/stock_view.h"
#include "ui/qt_platform.h"

class QCheckBox;
class QLabel;
class QMouseEvent;
class QPaintEvent;
class QPushButton;
class QRadioButton;
class QTimer;
class QWheelEvent;

namespace tessary {

// The drawing of the stock (object name "stock_canvas"): turned with the
// left mouse button, moved with the right, zoomed with the wheel; a click
// without a drag names the point under the pointer. While it moves it draws
// the coarse level; a moment after the last move, full detail.
class StockCanvas final : public QWidget {
  Q_OBJECT

 public:
  explicit StockCanvas(QWidget* parent);

  StockRenderer& renderer() { return renderer_; }
  StockCamera& camera() { return camera_; }
  void SetCamera(const StockCamera& camera);
  // Draws the next frame coarse (moving) or in full.
  void Redraw(bool moving);
  // The frame as it stands, drawn now if it is not up to date; at the
  // widget's device pixels.
  const QImage& Frame();
  // Names the point under pos (widget pixels) through on_pick.
  void PickAt(QPoint pos);
  // Names a point and its heights through on_pick, as PickAt does.
  void ShowReading(float x, float y, float z, float relief_z);
  // Draws the toolpath's outline (the view's path) over the stock.
  void SetPathShown(bool shown);
  bool PathShown() const { return path_shown_; }
  // Rings a point of the stock (world coordinates) on the drawing; none
  // takes the ring away.
  void MarkSpot(std::optional<StockView::Spot> spot);
  const std::optional<StockView::Spot>& MarkedSpot() const { return spot_; }

  // The outline's colours: a feed, a rapid (dashed).
  static constexpr QRgb kFeedLine = 0xffffd60a, kRapidLine = 0xffffffff;

  std::function<void(const QString&)> on_pick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  StockRenderer renderer_;
  StockCamera camera_;
  QImage frame_;
  void DrawPath(QImage& frame, bool moving) const;
  void DrawSpot(QImage& frame) const;

  std::optional<StockView::Spot> spot_;
  bool moving_ = false, dirty_ = true, dragged_ = false, path_shown_ = false;
  QPoint last_, pressed_at_;
  Qt::MouseButton button_ = Qt::NoButton;
  QTimer* settle_;
};

// The 3D view window (object name "frm_stockview"): the stock's drawing,
// and beside it Top, Front and Isometric, Deepest Gouge (looks down on it,
// zoomed in, and rings it), a switch between the carved stock
// and the intended relief, the toolpath drawn over it or not, Save Image…,
// the report's lines and the picked point.
class StockViewWindow final : public QWidget {
  Q_OBJECT

 public:
  explicit StockViewWindow(QWidget* parent = nullptr);

  // The one entry point: shows view (the last simulated stock, its relief
  // and the report's lines), seen from the isometric corner, and brings the
  // window up.
  void Show(StockView view);
  // Says above the report that the stock shown is of an earlier job, the
  // window having dropped its simulation; the next Show() takes it away.
  void MarkOutOfDate();

  // Where Save Image… writes and says why it could not (the real file
  // system and a message box unless given).
  void SetFiles(TextOutput& output, MessageSink& messages);
  // Saves the drawing as shown as a PNG, through a temporary renamed over
  // the file; false, after a message naming the file and why, when it
  // cannot be written.
  bool SaveImage(const QString& path);
  // The name Save Image… proposes (a full path), beside the job's files.
  void SetSuggestedImageName(const QString& path) { suggested_image_ = path; }
  // Asks for a file name for Save Image…, given the one proposed; the file
  // dialog unless replaced.
  std::function<QString(const QString& suggested)> choose_image_path;

  StockCanvas& canvas() { return *canvas_; }

  // How far Deepest Gouge zooms in on it.
  static constexpr float kGougeZoom = 8;

 private:
  void ShowRelief(bool relief);
  void LookAtDeepestGouge();

  FileOutput own_output_;
  QtMessages own_messages_;
  TextOutput* output_ = &own_output_;
  MessageSink* messages_ = &own_messages_;
  StockCanvas* canvas_;
  QRadioButton* carved_;
  QRadioButton* relief_;
  QCheckBox* path_;
  QPushButton* gouge_;
  QLabel* stale_;
  QLabel* report_;
  QLabel* picked_;
  QString suggested_image_;
};

}  // namespace tessary
