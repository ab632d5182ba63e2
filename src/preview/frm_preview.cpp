/*
 * Shows a grey heightmap in a fixed-size window. The box keeps its picture in an image of its own:
 * pixels are written straight into that image and reach the screen only when the box paints, which
 * Refresh forces at once. The box must get its size first, since pixels outside the image are
 * dropped, and the window is then fitted round it.
 */
#include "preview/frm_preview.h"

#include <QPaintEvent>
#include <QPainter>

#include "ui/twips.h"

namespace tessary {

HeightmapBox::HeightmapBox(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pic_hmap"));
  // Qt no longer clears the background first, so paintEvent has to cover the whole exposed area
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// What was drawn stays at the top left: growing adds base colour, shrinking crops. If the new
// image can't be allocated, the old image and widget size both stay.
void HeightmapBox::SetOuterSize(int width, int height) {
  if (width < 1 || height < 1) return;
  if (image_.size() != QSize(width, height)) {
    QImage grown(width, height, QImage::Format_RGB32);
    if (grown.isNull()) return;
    grown.fill(palette().color(QPalette::Base));
    if (!image_.isNull()) {
      QPainter painter(&grown);
      painter.drawImage(QPoint(0, 0), image_);
    }
    image_ = std::move(grown);
  }
  resize(width, height);
}

void HeightmapBox::SetPixel(int column, int row, std::uint8_t grey) {
  if (column < 0 || row < 0 || column >= image_.width() || row >= image_.height()) return;
  reinterpret_cast<QRgb*>(image_.scanLine(row))[column] = qRgb(grey, grey, grey);
}

// repaint paints before it returns, where update would wait for the event loop.
void HeightmapBox::Refresh() { repaint(); }

void HeightmapBox::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), palette().base());
  painter.drawImage(QPoint(0, 0), image_);
}

frm_preview::frm_preview() {
  setObjectName(QStringLiteral("frm_preview"));
  setWindowTitle(QStringLiteral("Heightmap Preview"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(TwipSize(3555, 2565));
  pic_hmap_ = new HeightmapBox(this);
  const QRect box = TwipRect(0, 0, 3495, 2415);
  pic_hmap_->SetOuterSize(box.width(), box.height());
}

void frm_preview::resizeme() {
  // New outer size = outer - client + pic_hmap's outer size; the box sits at
  // 0, 0, so the client area becomes exactly the box.
  setFixedSize(pic_hmap_->size());
}

}  // namespace tessary
