#include "ui/picture_window.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "image/color_value.h"
#include "ui/pixel_readout.h"
#include "ui/qt_platform.h"
#include "ui/twips.h"

namespace tessary {

PictureBox::PictureBox(PictureWindow& window) : QWidget(&window), window_(window) {
  setObjectName(QStringLiteral("PicMain"));
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureBox::Clear() {
  ImageSurface::Clear();
  update();
}

void PictureBox::SetPicture(const std::string& path) {
  reduced_ = QImage();
  ImageSurface::SetPicture(path);
  natural_ = Image().size();
  scale_x_ = scale_y_ = 1;
  resize(natural_);
}

void PictureBox::SetScale(double x, double y) {
  const QSize shown(std::max(1, static_cast<int>(std::lround(natural_.width() * x))),
                    std::max(1, static_cast<int>(std::lround(natural_.height() * y))));
  scale_x_ = x;
  scale_y_ = y;
  // Reduced at the screen's own pixels, so double scaling stays sharp.
  const qreal ratio = devicePixelRatioF();
  reduced_ = QImage();
  if (!Image().isNull() && x * ratio < 1 && y * ratio < 1) {
    reduced_ = Image().scaled(shown * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    reduced_.setDevicePixelRatio(ratio);
  }
  resize(shown);
  update();
}

void PictureBox::Repaint() { repaint(); }

void PictureBox::FitWindow() { window_.FitToPicture(); }

std::int32_t PictureBox::ColorAt(float x, float y) const {
  if (!Image().isNull()) return ImageSurface::ColorAt(x, y);
  if (!(x >= 0 && y >= 0 && x < width() && y < height())) return -1;
  const QColor background = palette().color(QPalette::Window);
  return ColorValue(static_cast<std::uint8_t>(background.red()),
                    static_cast<std::uint8_t>(background.green()),
                    static_cast<std::uint8_t>(background.blue()));
}

void PictureBox::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), palette().window());
  if (Image().isNull()) return;
  if (!reduced_.isNull()) {
    painter.drawImage(QPoint(0, 0), reduced_);
  } else if (scale_x_ == 1 && scale_y_ == 1) {
    painter.drawImage(QPoint(0, 0), Image());
  } else {
    // Enlarged, each pixel is a block of its own colour; reduced (on a
    // screen of more than one pixel to a point), smoothed.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scale_x_ < 1 || scale_y_ < 1);
    painter.scale(scale_x_, scale_y_);
    const QRectF wanted = painter.transform().inverted().mapRect(QRectF(event->rect()));
    const QRect source = wanted.toAlignedRect().intersected(Image().rect());
    painter.drawImage(source.topLeft(), Image(), source);
  }
}

void PictureBox::mouseMoveEvent(QMouseEvent* event) {
  // Positions are whole pixels of the picture, as the picture is indexed,
  // whatever the zoom.
  const QPointF at = event->position();
  window_.OnPictureMouseMove(static_cast<float>(std::floor(at.x() / scale_x_)),
                             static_cast<float>(std::floor(at.y() / scale_y_)));
}

PictureWindow::PictureWindow(std::function<void(const std::string&)> set_status_text)
    : set_status_text_(std::move(set_status_text)) {
  setObjectName(QStringLiteral("frm_picwin"));
  setWindowTitle(QStringLiteral("Picture Window"));
  // A tool window has no task-bar entry; its close box hides it, and it
  // has no minimise or maximise button.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setAcceptDrops(true);
  setFixedSize(TwipSize(3045, 2070));
  picture_box_ = new PictureBox(*this);
  picture_box_->setGeometry(TwipRect(0, 0, 3015, 2055));
  picture_box_->natural_ = picture_box_->size();
  zoom_area_ = new ZoomArea(this, picture_box_);
  zoom_area_->setGeometry(rect());
}

void PictureWindow::FitToPicture() {
  // New outer size = outer - client + the box's outer size; as the box sits
  // at 0, 0 that is a client area of exactly the box's size, which is what
  // a top-level widget's size is. A picture larger than the screen's room
  // is zoomed to fit it, and the window never outgrows the room.
  zoom_area_->Reset();
}

// Closing hides it; "Show image window" brings it back.
void PictureWindow::closeEvent(QCloseEvent* event) {
  hide();
  event->ignore();
}

void PictureWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (drop_ && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void PictureWindow::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (!drop_ || urls.isEmpty()) return;
  event->acceptProposedAction();
  const std::string path = FileSystemBytes(urls.constFirst().toLocalFile());
  QMetaObject::invokeMethod(
      this, [handler = drop_, path] { handler(path); }, Qt::QueuedConnection);
}

void PictureWindow::OnPictureMouseMove(float x, float y) {
  if (set_status_text_) set_status_text_(PixelReadout(x, y, picture_box_->ColorAt(x, y)));
}

}  // namespace tessary
