#include "ui/picture_window.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "image/color_value.h"
#include "ui/pixel_readout.h"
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
  ImageSurface::SetPicture(path);
  resize(Image().size());
}

void PictureBox::Repaint() { repaint(); }

void PictureBox::FitWindow() { window_.resizeme(); }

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
  if (!Image().isNull()) painter.drawImage(QPoint(0, 0), Image());
}

void PictureBox::mouseMoveEvent(QMouseEvent* event) {
  // Positions are whole pixels, as the picture is indexed.
  const QPointF at = event->position();
  window_.PicMain_MouseMove(static_cast<float>(std::floor(at.x())), static_cast<float>(std::floor(at.y())));
}

PictureWindow::PictureWindow(std::function<void(const std::string&)> stat_text) : stat_text_(std::move(stat_text)) {
  setObjectName(QStringLiteral("frm_picwin"));
  setWindowTitle(QStringLiteral("Picture Window"));
  // A tool window has no task-bar entry; with only a title hint it has no
  // close, minimise or maximise button either.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(TwipSize(3045, 2070));
  PicMain_ = new PictureBox(*this);
  PicMain_->setGeometry(TwipRect(0, 0, 3015, 2055));
}

void PictureWindow::resizeme() {
  // New outer size = outer - client + PicMain's outer size; as PicMain sits
  // at 0, 0 that is a client area of exactly PicMain's size, which is what
  // a top-level widget's size is.
  setFixedSize(PicMain_->size());
}

void PictureWindow::closeEvent(QCloseEvent* event) { event->ignore(); }

void PictureWindow::PicMain_MouseMove(float x, float y) {
  if (stat_text_) stat_text_(PixelReadout(x, y, PicMain_->ColorAt(x, y)));
}

}  // namespace tessary
