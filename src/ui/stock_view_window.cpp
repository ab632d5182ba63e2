/*
 * Shows a simulated stock in a window where it can be turned, moved, zoomed, read and saved as a
 * picture. A change to the view goes through Redraw, which only marks the kept frame out of date;
 * the rendering waits until Frame is called by a paint, a pick, a save or the gouge button. The
 * window's controls act on the canvas through its camera, its renderer and its marked spot, and
 * readings come back through on_pick. Mouse positions and the camera's pan are in widget pixels,
 * while the renderer works in device pixels, so the screen's ratio is applied wherever the two
 * meet.
 */
#include "ui/stock_view_window.h"

#include <QAction>
#include <QBuffer>
#include <QByteArray>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "model/message_catalogue.h"
#include "platform/messages.h"
#include "ui/zoom_area.h"

namespace tessary {
namespace {

// How long after the last move the full-detail frame is drawn.
constexpr int kSettleMs = 150;
// A press and release closer than this many pixels is a click.
constexpr int kClickSlack = 3;
// Room kept for a window frame not yet known.
constexpr int kFrameWidth = 16, kFrameHeight = 48;

QString Number(float value) { return QString::number(static_cast<double>(value), 'f', 4); }

}  // namespace

StockCanvas::StockCanvas(QWidget* parent) : QWidget(parent), settle_(new QTimer(this)) {
  setObjectName(QStringLiteral("stock_canvas"));
  // Qt then leaves the background unpainted, which holds as long as paintEvent covers the whole
  // widget with the frame.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(200, 150);
  setContextMenuPolicy(Qt::PreventContextMenu);  // the right button moves the view
  settle_->setSingleShot(true);
  settle_->setInterval(kSettleMs);
  // When the mouse has rested, the coarse frame gives way to one in full detail.
  connect(settle_, &QTimer::timeout, this, [this] { Redraw(false); });
}

void StockCanvas::SetCamera(const StockCamera& camera) {
  camera_ = camera;
  Redraw(false);
}

// Nothing is rendered here, so several changes before the next paint cost one frame. Starting a
// timer that already runs starts its wait again, so a drag keeps putting off the full-detail frame
// until the last move is kSettleMs old.
void StockCanvas::Redraw(bool moving) {
  moving_ = moving;
  dirty_ = true;
  if (moving) settle_->start();
  update();
}

// The reference is to the kept frame, which a later call may draw over. The size is at least 1 x 1
// even for an empty widget; a width of 301 at a ratio of 1.5 gives 451.5, rounded to 452.
const QImage& StockCanvas::Frame() {
  const qreal ratio = devicePixelRatioF();
  const QSize pixels(std::max(1, static_cast<int>(std::lround(width() * ratio))),
                     std::max(1, static_cast<int>(std::lround(height() * ratio))));
  // The size is compared as well as the flag, since a resize or a move to a screen of another
  // ratio changes it without a call to Redraw.
  if (dirty_ || frame_.size() != pixels) {
    if (frame_.size() != pixels) frame_ = QImage(pixels, QImage::Format_RGB32);
    // The pan is scaled in a copy: at a ratio of 2 a pan of 10 widget pixels becomes 20 device
    // pixels, and camera_ must stay in widget pixels for the mouse handlers.
    StockCamera camera = camera_;
    camera.pan_x *= static_cast<float>(ratio);
    camera.pan_y *= static_cast<float>(ratio);
    // The renderer gets the image's memory as one run of 32-bit pixels, which fits Format_RGB32
    // because its rows need no padding. The path and the ring are painted afterwards, since they
    // lie over the stock.
    renderer_.Render(camera, pixels.width(), pixels.height(), moving_,
                     reinterpret_cast<std::uint32_t*>(frame_.bits()));
    // The path in the frame's own pixels, as the renderer projects them:
    // a frame kept from before still carries the screen's ratio.
    frame_.setDevicePixelRatio(1);
    if (path_shown_) DrawPath(frame_, moving_);
    if (spot_) DrawSpot(frame_);
    // With the ratio back, paintEvent's drawImage covers the widget's own size instead of drawing
    // one device pixel per widget pixel.
    frame_.setDevicePixelRatio(ratio);
    dirty_ = false;
  }
  return frame_;
}

void StockCanvas::SetPathShown(bool shown) {
  path_shown_ = shown;
  Redraw(false);
}

// Each line from a point to the next as the renderer projects them, over
// the stock whatever lies in front: the feeds half see-through, the
// rapids dashed. While the view moves, a line for every so many points, at
// most about 5000, so that it keeps its pace (all of a large toolpath's
// take a tenth of a second).
void StockCanvas::DrawPath(QImage& frame, bool moving) const {
  const std::vector<PathPoint>& path = renderer_.View().path;
  if (path.size() < 2) return;
  // Whole-number division: 20000 points give a step of 4, and with fewer than 10000 the step is 1
  // and no point is left out.
  const std::size_t step = moving ? std::max<std::size_t>(1, path.size() / 5000) : 1;
  std::vector<QLineF> feeds, rapids;
  QPointF from;
  bool placed = false;
  for (std::size_t k = 0; k < path.size(); ++k) {
    const PathPoint& p = path[k];
    // Besides every step-th point, the starts, the very last point and the last point of each run
    // of one kind are kept. A line takes the kind of the point it ends at, so without the run's
    // last point a thinned rapid would begin somewhere back in the feed before it.
    const bool kept =
        k % step == 0 || p.kind == PathPoint::kStart || k + 1 == path.size() || path[k + 1].kind != p.kind;
    if (!kept) continue;
    float x = 0, y = 0;
    // One point that cannot be projected gives up the whole path: nothing has been painted yet, as
    // the lines are only gathered here.
    if (!renderer_.Project(p.x, p.y, p.z, x, y)) return;
    const QPointF to(x, y);
    // A start point begins a new piece, so no line leads to it from the end of the piece before;
    // placed guards the first point when it is not marked as a start.
    if (placed && p.kind != PathPoint::kStart)
      (p.kind == PathPoint::kRapid ? rapids : feeds).emplace_back(from, to);
    from = to;
    placed = true;
  }
  // Gathered by kind, the lines need one change of pen, and the rapids come to lie over the feeds.
  QPainter painter(&frame);
  QColor feed = QColor::fromRgb(kFeedLine);
  feed.setAlpha(150);
  painter.setPen(QPen(feed, 1));
  painter.drawLines(feeds.data(), static_cast<int>(feeds.size()));
  painter.setPen(QPen(QColor::fromRgb(kRapidLine), 1, Qt::DashLine));
  painter.drawLines(rapids.data(), static_cast<int>(rapids.size()));
}

void StockCanvas::MarkSpot(std::optional<StockView::Spot> spot) {
  spot_ = spot;
  Redraw(false);
}

// A white ring on a dark one round the spot, as the renderer projects it,
// over whatever lies in front.
void StockCanvas::DrawSpot(QImage& frame) const {
  // Frame calls this only while spot_ holds a value, which the lines below rely on.
  float x = 0, y = 0;
  if (!renderer_.Project(spot_->x, spot_->y, spot_->z, x, y)) return;
  // The frame's ratio is 1 while it is painted on, so sizes are scaled by hand: the radius is 12
  // widget pixels, 24 device pixels at a ratio of 2.
  const qreal ratio = devicePixelRatioF(), radius = 12 * ratio;
  QPainter painter(&frame);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor(0, 0, 0, 160), 4 * ratio));
  painter.drawEllipse(QPointF(x, y), radius, radius);
  painter.setPen(QPen(Qt::white, 2 * ratio));
  painter.drawEllipse(QPointF(x, y), radius, radius);
}

void StockCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), Frame());
}

void StockCanvas::mousePressEvent(QMouseEvent* event) {
  // The newest button takes over: pressing a second one during a drag starts a new gesture from
  // this point.
  button_ = event->button();
  last_ = pressed_at_ = event->position().toPoint();
  dragged_ = false;
}

void StockCanvas::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint(), moved = at - last_;
  if (button_ == Qt::NoButton) return;
  // The distance is the sum of both directions: 2 across and 1 down is still a click, 2 and 2 is a
  // drag. Once set, the flag stays until the next press, so coming back to the start does not make
  // a click.
  if ((at - pressed_at_).manhattanLength() > kClickSlack) dragged_ = true;
  // Until the drag begins last_ stays at the press, so the first step includes the slack and the
  // view does not lag behind the pointer.
  if (!dragged_) return;
  last_ = at;
  if (button_ == Qt::LeftButton) {
    camera_.Turn(static_cast<float>(moved.x()), static_cast<float>(moved.y()));
  } else if (button_ == Qt::RightButton) {
    camera_.pan_x += static_cast<float>(moved.x());
    camera_.pan_y += static_cast<float>(moved.y());
  } else {
    return;
  }
  Redraw(true);
}

void StockCanvas::mouseReleaseEvent(QMouseEvent* event) {
  // Tested before button_ is cleared below. Both buttons must be the left one, so a left release
  // after another button took over picks nothing.
  if (event->button() == Qt::LeftButton && button_ == Qt::LeftButton && !dragged_)
    PickAt(event->position().toPoint());
  // The release of a button that a later press replaced does not end the later one's gesture.
  if (event->button() == button_) button_ = Qt::NoButton;
}

void StockCanvas::wheelEvent(QWheelEvent* event) {
  // A usual wheel notch is 120 units. Finer devices send parts of it: 60 gives half a step, a
  // factor of about 1.095, and two of those multiply to the full 1.2. Turning back divides by the
  // same factor.
  const float steps = static_cast<float>(event->angleDelta().y()) / 120.0f;
  if (steps == 0) return;
  // The pointer and the size are given in widget pixels, as the pan is kept.
  camera_.ZoomAt(std::pow(1.2f, steps), static_cast<float>(event->position().x()),
                 static_cast<float>(event->position().y()), width(), height());
  Redraw(true);
  event->accept();
}

void StockCanvas::PickAt(QPoint pos) {
  Frame();  // picks go by the frame on the screen
  const qreal ratio = devicePixelRatioF();
  StockRenderer::Hit hit;
  // The renderer looks up device pixels: at a ratio of 1.5, widget pixel 101 becomes 151.5, cut to
  // 151.
  if (renderer_.Pick(static_cast<int>(pos.x() * ratio), static_cast<int>(pos.y() * ratio), hit))
    ShowReading(hit.x, hit.y, hit.z, hit.relief_z);
  else if (on_pick)
    on_pick(QStringLiteral("No stock under the pointer"));
}

void StockCanvas::ShowReading(float x, float y, float z, float relief_z) {
  // Off the part there is no finite relief height, as StockViewOf leaves it on the margin, so
  // words stand in for the number.
  if (on_pick)
    on_pick(QStringLiteral("X: %1  Y: %2  Z: %3\nRelief Z: %4")
                .arg(Number(x), Number(y), Number(z),
                     std::isfinite(relief_z) ? Number(relief_z) : QStringLiteral("none, off the part")));
}

StockViewWindow::StockViewWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("frm_stockview"));
  setWindowTitle(QStringLiteral("3D View"));
  canvas_ = new StockCanvas(this);

  auto* side = new QVBoxLayout;
  auto button = [&](const char* name, const QString& text, const StockCamera& camera) {
    auto* pressed = new QPushButton(text, this);
    pressed->setObjectName(QLatin1String(name));
    // The camera is captured by value, because the one passed in is a temporary gone long before
    // the click.
    connect(pressed, &QPushButton::clicked, this, [this, camera] { canvas_->SetCamera(camera); });
    return pressed;
  };
  auto* views = new QHBoxLayout;
  views->addWidget(button("cmd_view_top", QStringLiteral("&Top"), StockCamera::Top()));
  views->addWidget(button("cmd_view_front", QStringLiteral("&Front"), StockCamera::Front()));
  views->addWidget(button("cmd_view_iso", QStringLiteral("&Isometric"), StockCamera::Isometric()));
  side->addLayout(views);
  gouge_ = new QPushButton(QStringLiteral("Deepest &Gouge"), this);
  gouge_->setObjectName(QStringLiteral("cmd_view_gouge"));
  gouge_->setToolTip(QStringLiteral("Looks straight down on the deepest gouge, zoomed in, and rings it."));
  // Stays off until Show is given a view that has a deepest gouge.
  gouge_->setEnabled(false);
  connect(gouge_, &QPushButton::clicked, this, &StockViewWindow::LookAtDeepestGouge);
  side->addWidget(gouge_);

  carved_ = new QRadioButton(QStringLiteral("&Carved stock"), this);
  carved_->setObjectName(QStringLiteral("opt_carved"));
  relief_ = new QRadioButton(QStringLiteral("Intended &relief"), this);
  relief_->setObjectName(QStringLiteral("opt_relief"));
  carved_->setChecked(true);
  // One signal is enough: the two radio buttons exclude each other, so relief_ is toggled
  // whichever of them is chosen.
  connect(relief_, &QRadioButton::toggled, this, &StockViewWindow::ShowRelief);
  side->addWidget(carved_);
  side->addWidget(relief_);
  path_ = new QCheckBox(QStringLiteral("Tool&path"), this);
  path_->setObjectName(QStringLiteral("chk_toolpath"));
  path_->setToolTip(
      QStringLiteral("Draws the toolpath over the stock: the feed moves yellow, the rapids "
                     "dashed white (a long toolpath at every so many moves' ends)."));
  side->addWidget(path_);

  // Ctrl+W closes it, as the picture and the preview close.
  auto* close_key = new QAction(QStringLiteral("&Close"), this);
  close_key->setShortcut(QKeySequence(QKeySequence::Close));
  connect(close_key, &QAction::triggered, this, &QWidget::close);
  // The shortcut works only once the action is added to a widget.
  addAction(close_key);

  auto* save = new QPushButton(QStringLiteral("&Save Image…"), this);
  save->setObjectName(QStringLiteral("cmd_save_image"));
  connect(save, &QPushButton::clicked, this, [this] {
    // An empty name, as the dialog returns when it is cancelled, saves nothing.
    const QString path =
        choose_image_path ? choose_image_path(suggested_image_)
                          : QFileDialog::getSaveFileName(this, QStringLiteral("Save Image"), suggested_image_,
                                                         QStringLiteral("PNG pictures (*.png)"));
    // A name typed without an extension is a PNG's, as the dialog offers.
    if (!path.isEmpty()) SaveImage(QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".png") : path);
  });
  side->addWidget(save);

  // The legend names the toolpath's colours while it is drawn.
  const QString colours = QStringLiteral(
      "<span style='color:#e0281c'>&#9632;</span> gouge &nbsp; "
      "<span style='color:#3258f0'>&#9632;</span> material left");
  auto* legend = new QLabel(colours, this);
  legend->setObjectName(QStringLiteral("lbl_legend"));
  side->addWidget(legend);
  // The text is captured by value, since the local one is gone when the box is ticked.
  connect(path_, &QCheckBox::toggled, this, [this, legend, colours](bool shown) {
    canvas_->SetPathShown(shown);
    legend->setText(shown ? colours +
                                QStringLiteral("<br><span style='color:#d0a800'>&#9644;</span> feed &nbsp; "
                                               "<span style='color:#808080'>- - -</span> rapid")
                          : colours);
  });

  stale_ = new QLabel(
      QStringLiteral("Out of date: this is the stock of an earlier job. Post Out, or View > 3D View after a "
                     "Preview Hmap, simulates the job as it stands."),
      this);
  stale_->setObjectName(QStringLiteral("lbl_stale"));
  stale_->setWordWrap(true);
  stale_->setStyleSheet(QStringLiteral("QLabel { background: #fff0b0; color: black; padding: 3px; }"));
  stale_->hide();
  side->addWidget(stale_);
  report_ = new QLabel(this);
  report_->setObjectName(QStringLiteral("lbl_report"));
  report_->setWordWrap(true);
  report_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  side->addWidget(report_);
  picked_ = new QLabel(QStringLiteral("Click the stock to read a point"), this);
  picked_->setObjectName(QStringLiteral("lbl_picked"));
  picked_->setWordWrap(true);
  picked_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  side->addWidget(picked_);
  side->addStretch();
  auto* hint = new QLabel(QStringLiteral("Left button turns, right button moves, the wheel zooms."), this);
  hint->setWordWrap(true);
  side->addWidget(hint);

  auto* panel = new QWidget(this);
  // Setting the layout makes the panel the parent of the widgets placed in it, though they were
  // created as the window's.
  panel->setLayout(side);
  // This width and the right margin of 6 below make up the 266 added to the drawing's 1200.
  panel->setFixedWidth(260);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 6, 0);
  layout->addWidget(canvas_, 1);
  layout->addWidget(panel);
  canvas_->on_pick = [this](const QString& text) { picked_->setText(text); };

  // 1200 x 800 for the drawing where the screen has room; less where not.
  QSize wanted(1200 + 266, 800);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QSize room = screen->availableGeometry().size() - QSize(kFrameWidth, kFrameHeight);
    // The lower limit is applied last, so it wins on a very small screen: room for 1350 x 720
    // gives just that, but room 400 wide still gives 480.
    wanted = wanted.boundedTo(room).expandedTo(QSize(480, 320));
  }
  resize(wanted);
}

void StockViewWindow::Show(StockView view) {
  QStringList lines;
  for (const std::string& line : view.report) lines << QString::fromStdString(line);
  report_->setText(lines.join(QLatin1Char('\n')));
  stale_->hide();
  picked_->setText(QStringLiteral("Click the stock to read a point"));
  // Read before the view is moved into the renderer below, as the report's lines are.
  gouge_->setEnabled(view.deepest_gouge.has_value());
  // A ring left from the stock shown before would point at nothing in this one.
  canvas_->MarkSpot(std::nullopt);
  canvas_->renderer().SetView(std::move(view));
  // Comes after SetView, and its Redraw is what makes the new stock appear.
  canvas_->SetCamera(StockCamera::Isometric());
  show();
  // For a window already open behind others, show alone would not bring it forward.
  raise();
  activateWindow();
  // Once the window manager has framed and placed it.
  QTimer::singleShot(200, this, [this] { KeepOnScreen(*this); });
}

void StockViewWindow::MarkOutOfDate() { stale_->show(); }

// From the top, the gouge brought to the middle of the drawing (the pan
// moves the picture by screen pixels), then zoomed in about it, its point
// read.
void StockViewWindow::LookAtDeepestGouge() {
  const std::optional<StockView::Spot> spot = canvas_->renderer().View().deepest_gouge;
  if (!spot) return;
  StockCamera camera = StockCamera::Top();
  // The plain top view is drawn at once, because Project is given no camera and so answers for the
  // one last rendered.
  canvas_->SetCamera(camera);
  canvas_->Frame();
  float x = 0, y = 0;
  // If the point cannot be projected, the view stays at the plain top view, without a ring.
  if (!canvas_->renderer().Project(spot->x, spot->y, spot->z, x, y)) return;
  const float ratio = static_cast<float>(canvas_->devicePixelRatioF());
  const float middle_x = 0.5f * static_cast<float>(canvas_->width()),
              middle_y = 0.5f * static_cast<float>(canvas_->height());
  // Project's answer is in device pixels and the pan in widget pixels. In a drawing 800 wide, a
  // gouge at 250 moves by 400 - 250 = 150.
  camera.pan_x += middle_x - x / ratio;
  camera.pan_y += middle_y - y / ratio;
  // The pan has to come first: the gouge now lies in the middle, and zooming about the middle
  // keeps it there.
  camera.ZoomAt(kGougeZoom, middle_x, middle_y, canvas_->width(), canvas_->height());
  canvas_->MarkSpot(spot);
  canvas_->SetCamera(camera);
  // Its own heights, read as a click reads a point: a click at the middle
  // may take the cell beside it where cells are finer than pixels.
  canvas_->ShowReading(spot->x, spot->y, spot->z, spot->relief_z);
}

void StockViewWindow::ShowRelief(bool relief) {
  canvas_->renderer().SetShowRelief(relief);
  // The renderer knows nothing of the kept frame, so without this the old picture would stay.
  canvas_->Redraw(false);
}

void StockViewWindow::SetFiles(TextOutput& output, MessageSink& messages) {
  // Only the addresses are kept, so both objects must outlive their use by this window.
  output_ = &output;
  messages_ = &messages;
}

bool StockViewWindow::SaveImage(const QString& path) {
  const std::string target = QFile::encodeName(path).toStdString();
  QByteArray png;
  QBuffer buffer(&png);
  std::string reason;
  // The PNG is made in memory first, so a failed encoding touches no file. The picture is the
  // frame as it stands, with the toolpath and the ring if they are shown.
  if (!buffer.open(QIODevice::WriteOnly) || !canvas_->Frame().save(&buffer, "PNG"))
    reason = kPngFailedReason;
  else if (WriteWholeFile(*output_, target,
                          std::string_view(png.constData(), static_cast<std::size_t>(png.size())), reason))
    return true;
  // Both failures end here, the second with the reason filled in by WriteWholeFile.
  messages_->Show(WriteFailure(target, reason));
  return false;
}

}  // namespace tessary
