#include "ui/zoom_area.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace tessary {
namespace {

// A frame for a window not yet shown, whose real frame is not known: about
// what the usual window managers draw.
constexpr int kGuessedFrameWidth = 12, kGuessedFrameHeight = 40;

// Zoom steps are the powers of the square root of two, so every other step
// is a power of two and one to one is always a step.
double StepUp(double zoom) { return std::pow(2.0, (std::floor(std::log2(zoom) * 2.0 + 1e-9) + 1.0) / 2.0); }
double StepDown(double zoom) { return std::pow(2.0, (std::ceil(std::log2(zoom) * 2.0 - 1e-9) - 1.0) / 2.0); }

}  // namespace

void KeepOnScreen(QWidget& window) {
  if (!window.isVisible()) return;
  const QScreen* screen = window.screen();
  if (!screen) return;
  const QRect available = screen->availableGeometry(), frame = window.frameGeometry();
  QPoint at = frame.topLeft();
  at.setX(std::max(available.left(), std::min(at.x(), available.right() + 1 - frame.width())));
  at.setY(std::max(available.top(), std::min(at.y(), available.bottom() + 1 - frame.height())));
  if (at != frame.topLeft()) window.move(at);
}

ZoomArea::ZoomArea(QWidget* window, QWidget* content)
    : QScrollArea(window),
      window_(window),
      content_widget_(content),
      content_(dynamic_cast<ZoomContent*>(content)) {
  setObjectName(QStringLiteral("zoom_area"));
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(false);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setWidget(content);
  content->installEventFilter(this);

  auto add = [this](const QString& text, QKeySequence keys, auto slot) {
    QAction* action = new QAction(text, this);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, slot);
    window_->addAction(action);
    return action;
  };
  zoom_in_ = add(QStringLiteral("Zoom &In"), QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] { ZoomIn(); });
  zoom_out_ = add(QStringLiteral("Zoom &Out"), QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { ZoomOut(); });
  fit_ = add(QStringLiteral("&Fit to Screen"), QKeySequence(Qt::CTRL | Qt::Key_0), [this] { ZoomToFit(); });
  one_to_one_ =
      add(QStringLiteral("&One to One"), QKeySequence(Qt::CTRL | Qt::Key_1), [this] { OneToOne(); });
  // Closed as by its title bar's button; the main window's View menu
  // brings it back.
  add(QStringLiteral("&Close"), QKeySequence(QKeySequence::Close), [this] { window_->close(); });
  window_->setContextMenuPolicy(Qt::ActionsContextMenu);
  // The zoom keys are taken before any shortcut of the program's, so they
  // zoom in this window whatever another window binds them to.
  window_->installEventFilter(this);
}

bool ZoomArea::ZoomKey(int key) {
  switch (key) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      ZoomIn();
      return true;
    case Qt::Key_Minus:
      ZoomOut();
      return true;
    case Qt::Key_0:
      ZoomToFit();
      return true;
    case Qt::Key_1:
      OneToOne();
      return true;
    default:
      return false;
  }
}

void ZoomArea::SetStretch(double x, double y) {
  if (!(x > 0) || !(y > 0)) return;
  stretch_x_ = x;
  stretch_y_ = y;
  SetZoom(zoom_);
}

void ZoomArea::ApplyScale() { content_->SetScale(zoom_ * stretch_x_, zoom_ * stretch_y_); }

void ZoomArea::SetZoom(double zoom, QPointF anchor) {
  zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  const QSize view = viewport()->size();
  if (anchor.x() < 0 || anchor.y() < 0) anchor = QPointF(view.width() / 2.0, view.height() / 2.0);
  // The picture point under the anchor, in picture pixels.
  const double old_x = zoom_ * stretch_x_, old_y = zoom_ * stretch_y_;
  const double px = (horizontalScrollBar()->value() + anchor.x()) / old_x;
  const double py = (verticalScrollBar()->value() + anchor.y()) / old_y;
  zoom_ = zoom;
  ApplyScale();
  FitWindow();
  // The scroll bars' ranges follow the new sizes only once the resize
  // events are handled; set them now so the anchor can be kept at once.
  const QSize shown = content_widget_->size(), seen = viewport()->size();
  horizontalScrollBar()->setRange(0, std::max(0, shown.width() - seen.width()));
  verticalScrollBar()->setRange(0, std::max(0, shown.height() - seen.height()));
  horizontalScrollBar()->setValue(static_cast<int>(std::lround(px * zoom_ * stretch_x_ - anchor.x())));
  verticalScrollBar()->setValue(static_cast<int>(std::lround(py * zoom_ * stretch_y_ - anchor.y())));
}

void ZoomArea::ZoomIn(QPointF anchor) { SetZoom(StepUp(zoom_), anchor); }
void ZoomArea::ZoomOut(QPointF anchor) { SetZoom(StepDown(zoom_), anchor); }
void ZoomArea::ZoomToFit() { SetZoom(FitZoom()); }

double ZoomArea::FitZoom() const {
  const QSize natural = content_->NaturalSize(), room = Room();
  if (natural.isEmpty()) return 1.0;
  const double zoom = std::min(room.width() / (natural.width() * stretch_x_),
                               room.height() / (natural.height() * stretch_y_));
  return std::clamp(zoom, kMinZoom, kMaxZoom);
}

void ZoomArea::Reset() {
  const QSize natural = content_->NaturalSize(), room = Room();
  const double wide = natural.width() * stretch_x_, high = natural.height() * stretch_y_;
  const bool fits = wide <= room.width() && high <= room.height();
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
  zoom_ = fits ? 1.0 : FitZoom();
  if (fits) {
    // Doubling keeps the blocks whole and the zoom on the steps' ladder.
    while (std::max(wide, high) * zoom_ * 2 <= smallest_shown_ && wide * zoom_ * 2 <= room.width() &&
           high * zoom_ * 2 <= room.height() && zoom_ * 2 <= kMaxZoom)
      zoom_ *= 2;
  }
  ApplyScale();
  FitWindow();
}

QSize ZoomArea::Room() const {
  const QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
  if (!screen) return QSize(1 << 15, 1 << 15);
  const QSize available = screen->availableGeometry().size();
  QSize frame(kGuessedFrameWidth, kGuessedFrameHeight);
  if (window_->isVisible()) frame = window_->frameGeometry().size() - window_->geometry().size();
  const QSize room(std::max(1, available.width() - frame.width()),
                   std::max(1, available.height() - frame.height()));
  const QSize natural = content_->NaturalSize();
  if (!room_limit_ ||
      (natural.width() * stretch_x_ <= room.width() && natural.height() * stretch_y_ <= room.height()))
    return room;
  const QSize limit = room_limit_();
  if (limit.isEmpty()) return room;
  return room.boundedTo(
      QSize(std::max(1, limit.width() - frame.width()), std::max(1, limit.height() - frame.height())));
}

void ZoomArea::FitWindow() {
  const QSize shown = content_widget_->size(), room = Room();
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  int width = shown.width(), height = shown.height();
  bool across = width > room.width();
  if (across) height += bar;
  const bool down = height > room.height();
  if (down) {
    width += bar;
    if (!across && width > room.width()) {
      across = true;
      height += bar;
    }
  }
  // A scroll bar only where the picture does not fit. Left as needed, a bar
  // shown while the window was smaller would stay: the scroll area measures
  // what is left to scroll against the viewport the bar itself narrows.
  setHorizontalScrollBarPolicy(across ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(down ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  const QSize client(std::min(width, room.width()), std::min(height, room.height()));
  window_->setFixedSize(client);
  setGeometry(0, 0, client.width(), client.height());
  KeepOnScreen(*window_);
}

void ZoomArea::wheelEvent(QWheelEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier)) {
    QScrollArea::wheelEvent(event);
    return;
  }
  wheel_angle_ += event->angleDelta().y();
  // Wheel events reach a scroll area in its viewport's coordinates.
  const QPointF anchor = event->position();
  while (wheel_angle_ >= 120) {
    wheel_angle_ -= 120;
    ZoomIn(anchor);
  }
  while (wheel_angle_ <= -120) {
    wheel_angle_ += 120;
    ZoomOut(anchor);
  }
  event->accept();
}

bool ZoomArea::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ &&
      (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
    auto* key = static_cast<QKeyEvent*>(event);
    const int zoom_keys[] = {Qt::Key_Plus, Qt::Key_Equal, Qt::Key_Minus, Qt::Key_0, Qt::Key_1};
    if ((key->modifiers() & Qt::ControlModifier) && !(key->modifiers() & Qt::AltModifier) &&
        std::find(std::begin(zoom_keys), std::end(zoom_keys), key->key()) != std::end(zoom_keys)) {
      if (event->type() == QEvent::KeyPress) ZoomKey(key->key());
      event->accept();
      return true;
    }
  }
  if (watched == content_widget_) {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
          dragging_ = true;
          drag_from_ = mouse->globalPosition().toPoint();
          content_widget_->setCursor(Qt::ClosedHandCursor);
        }
        break;
      }
      case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (dragging_ && (mouse->buttons() & Qt::LeftButton)) {
          const QPoint at = mouse->globalPosition().toPoint(), moved = at - drag_from_;
          drag_from_ = at;
          horizontalScrollBar()->setValue(horizontalScrollBar()->value() - moved.x());
          verticalScrollBar()->setValue(verticalScrollBar()->value() - moved.y());
        }
        break;
      }
      case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && dragging_) {
          dragging_ = false;
          content_widget_->unsetCursor();
        }
        break;
      default:
        break;
    }
  }
  return QScrollArea::eventFilter(watched, event);
}

}  // namespace tessary
