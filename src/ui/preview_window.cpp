/*
 * Keeps a grid of greys in a vector and shows it, scaled, inside a zoom area. Writing pixels
 * changes the vector alone; they reach the screen at the next paint, which Refresh forces. The
 * grid's size and its scale are held apart, so zooming resizes the widget and leaves the pixels as
 * they were. Grid steps and the proportions switch both end in ApplyProportions, which gives the
 * zoom area its stretch.
 */
#include "ui/preview_window.h"

#include <QAction>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <new>

#include "ui/twips.h"

namespace tessary {

HeightmapBox::HeightmapBox(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pic_hmap"));
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void HeightmapBox::SetOuterSize(int width, int height) {
  if (width < 1 || height < 1) return;
  if (width != width_ || height != height_) {
    std::vector<std::uint32_t> resized;
    try {
      // Both factors are widened before multiplying, so a large grid does not overflow int.
      resized.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                     palette().color(QPalette::Base).rgb());
    } catch (const std::bad_alloc&) {
      // No member has changed yet, so the old pixels still match the old width and height.
      return;
    }
    // Rows lie width_ apart in the old vector and width apart in the new, so each is copied by
    // itself. Going from 4 x 3 to 6 x 2 keeps 4 columns of 2 rows.
    const int kept_width = std::min(width, width_), kept_height = std::min(height, height_);
    for (int row = 0; row < kept_height; ++row)
      std::copy_n(pixels_.data() + static_cast<std::size_t>(row) * width_, kept_width,
                  resized.data() + static_cast<std::size_t>(row) * width);
    pixels_.swap(resized);
    width_ = width;
    height_ = height;
  }
  resize(std::max(1, static_cast<int>(std::lround(width * scale_x_))),
         std::max(1, static_cast<int>(std::lround(height * scale_y_))));
}

void HeightmapBox::SetScale(double x, double y) {
  scale_x_ = x;
  scale_y_ = y;
  resize(std::max(1, static_cast<int>(std::lround(width_ * x))),
         std::max(1, static_cast<int>(std::lround(height_ * y))));
  update();
}

void HeightmapBox::SetPixel(int column, int row, std::uint8_t grey) {
  // As unsigned, a negative index becomes larger than any width or height, so one comparison
  // rejects both ends.
  if (static_cast<unsigned>(column) >= static_cast<unsigned>(width_) ||
      static_cast<unsigned>(row) >= static_cast<unsigned>(height_))
    return;
  pixels_[static_cast<std::size_t>(row) * width_ + column] = qRgb(grey, grey, grey);
}

void HeightmapBox::SetPixels(int columns, int rows, const std::uint8_t* greys) {
  const int width = std::min(columns, width_), height = std::min(rows, height_);
  for (int row = 0; row < height; ++row) {
    // Source rows are columns apart even when the box is narrower, so clipping must not change
    // this step. greys must hold columns times rows values.
    const std::uint8_t* from = greys + static_cast<std::size_t>(row) * columns;
    std::uint32_t* to = pixels_.data() + static_cast<std::size_t>(row) * width_;
    for (int column = 0; column < width; ++column)
      to[column] = qRgb(from[column], from[column], from[column]);
  }
}

void HeightmapBox::Refresh() { repaint(); }

// The image borrows the vector's memory and must not outlive the next SetOuterSize, which may
// replace it.
QImage HeightmapBox::View() const {
  return QImage(reinterpret_cast<const uchar*>(pixels_.data()), width_, height_, width_ * 4,
                QImage::Format_RGB32);
}

QImage HeightmapBox::Image() const { return View().copy(); }

void HeightmapBox::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), palette().base());
  if (pixels_.empty()) return;
  if (scale_x_ == 1 && scale_y_ == 1) {
    painter.drawImage(QPoint(0, 0), View());
    return;
  }
  // Each grid point a block of its own grey: no smoothing.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.scale(scale_x_, scale_y_);
  const QImage view = View();
  // Maps the exposed area back to grid points, rounded outwards so that partly exposed ones are
  // drawn whole. At scale 4, an area from x 10 to 17 maps to 2.5 to 4.25, giving columns 2 to 4.
  const QRect source =
      painter.transform().inverted().mapRect(QRectF(event->rect())).toAlignedRect().intersected(view.rect());
  painter.drawImage(source.topLeft(), view, source);
}

PreviewWindow::PreviewWindow() {
  setObjectName(QStringLiteral("frm_preview"));
  setWindowTitle(QStringLiteral("Heightmap Preview"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  // Qt deletes the window once its close is accepted, so it must be created with new, and pointers
  // to it or its box die with it.
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(TwipSize(3555, 2565));
  heightmap_box_ = new HeightmapBox(this);
  const QRect box = TwipRect(0, 0, 3495, 2415);
  heightmap_box_->SetOuterSize(box.width(), box.height());
  zoom_area_ = new ZoomArea(this, heightmap_box_);
  zoom_area_->setGeometry(rect());
  // The default 50 x 50 cuts open four times larger, not as a stamp under
  // the 3D button.
  zoom_area_->SetSmallestShown(kSmallestPreview);

  proportions_action_ = new QAction(QStringLiteral("&Part Proportions"), this);
  proportions_action_->setCheckable(true);
  proportions_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  connect(proportions_action_, &QAction::toggled, this, &PreviewWindow::SetPartProportions);
  addAction(proportions_action_);
  // Ctrl+3 is the main window's View > 3D View, taken in every window of
  // the program; a key of the preview's own would make it ambiguous.
  QAction* stock = new QAction(QStringLiteral("&3D View\tCtrl+3"), this);
  connect(stock, &QAction::triggered, this, &PreviewWindow::StockViewRequested);
  addAction(stock);
  // The 3D view's button floats over the top right corner, so the window
  // still fits the preview exactly.
  stock_button_ = new QToolButton(this);
  stock_button_->setObjectName(QStringLiteral("cmd_stock_view"));
  stock_button_->setText(QStringLiteral("3D"));
  stock_button_->setToolTip(QStringLiteral("3D View of the stock (Ctrl+3)"));
  connect(stock_button_, &QToolButton::clicked, this, &PreviewWindow::StockViewRequested);
  PlaceStockButton();
}

void PreviewWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceStockButton();
}

void PreviewWindow::PlaceStockButton() {
  const QSize wanted = stock_button_->sizeHint();
  // In a window narrower than the button, the left edge stays at 0. The raise that follows keeps
  // the button above the zoom area, its sibling.
  stock_button_->setGeometry(std::max(0, width() - wanted.width() - 2), 2, wanted.width(), wanted.height());
  stock_button_->raise();
}

void PreviewWindow::FitToHeightmap() {
  // New outer size = outer - client + the box's outer size; the box sits at
  // 0, 0, so the client area becomes exactly the box.
  zoom_area_->Reset();
}

void PreviewWindow::SetGridSteps(double across, double down) {
  // Written as a negated test so that NaN fails too. One bad step resets both, since
  // ApplyProportions divides one by the other.
  if (!(across > 0) || !(down > 0) || !std::isfinite(across) || !std::isfinite(down)) across = down = 1;
  step_across_ = across;
  step_down_ = down;
  ApplyProportions();
}

void PreviewWindow::SetPartProportions(bool on) {
  proportions_ = on;
  // setChecked emits toggled, which calls this method again; by then the action agrees with on, so
  // the nesting stops there.
  if (proportions_action_->isChecked() != on) proportions_action_->setChecked(on);
  ApplyProportions();
}

// Steps of 0.5 across and 0.25 down give a stretch of 2 by 1. With proportions off it is 1 by 1,
// which undoes an earlier stretch.
void PreviewWindow::ApplyProportions() {
  double x = 1, y = 1;
  if (proportions_) {
    // Stretch the shorter step to the longer, so no grid point is hidden.
    if (step_across_ >= step_down_)
      x = step_across_ / step_down_;
    else
      y = step_down_ / step_across_;
  }
  zoom_area_->SetStretch(x, y);
}

}  // namespace tessary
