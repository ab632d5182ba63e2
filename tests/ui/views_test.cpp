// The picture and preview windows' zoom, and the 3D view of the stock.

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <cmath>

#include "model/job_settings.h"
#include "simulation/simulator.h"
#include "simulation/stock_report.h"
#include "support/synthetic_stock.h"
#include "ui/picture_window.h"
#include "ui/pixel_readout.h"
#include "ui/preview_window.h"
#include "ui/stock_view_of.h"
#include "ui/stock_view_window.h"
#include "ui_harness.h"
#include "ui_suites.h"

namespace tessary::testing {
namespace {

void Mouse(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held,
           QPointF global = QPointF(-1, -1)) {
  QMouseEvent event(type, at, global.x() < 0 ? widget.mapToGlobal(at) : global, button, held, Qt::NoModifier);
  QApplication::sendEvent(&widget, &event);
}

// The pointer moves on the screen, whatever the widget under it does.
void Drag(QWidget& widget, QPoint from, QPoint to, Qt::MouseButton button) {
  const QPoint screen_from = widget.mapToGlobal(from), moved = to - from;
  Mouse(widget, QEvent::MouseButtonPress, from, button, button, screen_from);
  const QPoint middle = widget.mapFromGlobal(screen_from + moved / 2);
  Mouse(widget, QEvent::MouseMove, middle, Qt::NoButton, button, screen_from + moved / 2);
  const QPoint end = widget.mapFromGlobal(screen_from + moved);
  Mouse(widget, QEvent::MouseMove, end, Qt::NoButton, button, screen_from + moved);
  Mouse(widget, QEvent::MouseButtonRelease, end, button, Qt::NoButton, screen_from + moved);
}

void CtrlWheel(QWidget& widget, QPointF at, int clicks) {
  QWheelEvent wheel(at, widget.mapToGlobal(at), QPoint(), QPoint(0, 120 * clicks), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&widget, &wheel);
}

// The window's frame within the screen's available area.
bool OnTheScreen(const QWidget& window) {
  return window.screen()->availableGeometry().contains(window.frameGeometry());
}

int Grey(QRgb pixel) {
  return qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel) ? qRed(pixel) : -1;
}

}  // namespace

class ViewsTest : public QObject {
  Q_OBJECT

 private slots:
  // A picture larger than the screen opens zoomed to fit the room beside
  // the main window; the readout still names the picture's own pixels;
  // the next picture, small, is fitted around at one to one again.
  void aLargePictureFitsTheScreenAndTheNextStartsAfresh() {
    Harness h;
    QTemporaryDir dir;
    const QSize screen_room = h.window.picture_window()->zoom_area().Room();
    const QString big =
        WritePicture(dir, QStringLiteral("big.bmp"), screen_room.width() * 3, screen_room.height() * 2);
    h.LoadPicture(big);
    PictureWindow& picwin = *h.window.picture_window();
    ZoomArea& zoom = picwin.zoom_area();
    const QSize room = zoom.Room();
    QVERIFY(room.width() < screen_room.width() - h.window.frameGeometry().width());
    QCOMPARE(zoom.Zoom(), zoom.FitZoom());
    QVERIFY(zoom.Zoom() < 0.5 && zoom.Zoom() > 0.05);
    QVERIFY(picwin.width() <= room.width() && picwin.height() <= room.height());
    QVERIFY(OnTheScreen(picwin));
    QCOMPARE(picwin.picture_box().InnerWidth(),
             screen_room.width() * 3);  // the surface keeps the picture whole

    PictureBox& box = picwin.picture_box();
    const QImage& picture = box.Image();
    const QPointF at(40.5, 30.5);
    QMouseEvent move(QEvent::MouseMove, at, box.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&box, &move);
    const int x = static_cast<int>(std::floor(40.5 / zoom.Zoom())),
              y = static_cast<int>(std::floor(30.5 / zoom.Zoom()));
    QCOMPARE(h.window.StatusText(), PixelReadout(static_cast<float>(x), static_cast<float>(y),
                                                 box.ColorAt(static_cast<float>(x), static_cast<float>(y))));
    QVERIFY(picture.pixel(x, y) != picture.pixel(40, 30));

    zoom.OneToOne();
    QCOMPARE(box.size(), picture.size());
    QCOMPARE(picwin.size(), room);  // as large as the room, scrolled
    QVERIFY(OnTheScreen(picwin));

    h.LoadPicture(WritePicture(dir, QStringLiteral("small.bmp"), 120, 90));
    QCOMPARE(zoom.Zoom(), 1.0);
    QCOMPARE(picwin.size(), QSize(120, 90));
    QCOMPARE(zoom.horizontalScrollBar()->value(), 0);
  }

  void theKeysAndTheWheelZoomAndDraggingPans() {
    Harness h;
    QTemporaryDir dir;
    h.LoadPicture(WritePicture(dir, QStringLiteral("p.bmp"), 200, 150));
    PictureWindow& picwin = *h.window.picture_window();
    ZoomArea& zoom = picwin.zoom_area();
    picwin.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&picwin));
    QTest::keyClick(&picwin, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(zoom.Zoom(), std::sqrt(2.0));
    QTest::keyClick(&picwin, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(zoom.Zoom(), 2.0);
    QCOMPARE(picwin.picture_box().size(), QSize(400, 300));
    QTest::keyClick(&picwin, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(zoom.Zoom(), std::sqrt(2.0));
    QTest::keyClick(&picwin, Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(zoom.Zoom(), 1.0);
    QTest::keyClick(&zoom, Qt::Key_Equal, Qt::ControlModifier);  // from the focus, through the window
    QCOMPARE(zoom.Zoom(), std::sqrt(2.0));
    QTest::keyClick(&zoom, Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(zoom.Zoom(), 1.0);
    QTest::keyClick(&picwin, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(zoom.Zoom(), zoom.FitZoom());
    QVERIFY(zoom.Zoom() > 2);  // a small picture is enlarged to fill the room
    QVERIFY(picwin.width() <= zoom.Room().width() && picwin.height() <= zoom.Room().height());
    // Ctrl+W closes it as its title bar's button does; it comes back.
    QTest::keySequence(&picwin, QKeySequence::Close);
    QVERIFY(!picwin.isVisible());
    h.Click("Command4");
    QVERIFY(picwin.isVisible());

    // Ctrl and the wheel keep the pixel under the pointer where it is.
    zoom.SetZoom(8);
    zoom.horizontalScrollBar()->setValue(100);
    zoom.verticalScrollBar()->setValue(60);
    QCOMPARE(zoom.verticalScrollBar()->value(), 60);
    const QPointF at(130, 70);  // on the viewport
    const QPointF picture_point((100 + at.x()) / 8, (60 + at.y()) / 8);
    CtrlWheel(*zoom.viewport(), at, 2);
    QCOMPARE(zoom.Zoom(), 16.0);
    QVERIFY(std::abs((zoom.horizontalScrollBar()->value() + at.x()) / 16 - picture_point.x()) < 0.1);
    QVERIFY(std::abs((zoom.verticalScrollBar()->value() + at.y()) / 16 - picture_point.y()) < 0.1);

    // Dragging with the left button moves the picture with the pointer.
    const int left = zoom.horizontalScrollBar()->value(), top = zoom.verticalScrollBar()->value();
    Drag(picwin.picture_box(), QPoint(300, 300), QPoint(260, 280), Qt::LeftButton);
    QCOMPARE(zoom.horizontalScrollBar()->value(), left + 40);
    QCOMPARE(zoom.verticalScrollBar()->value(), top + 20);
  }

  // Zoomed, each grid point is a block of its own grey; at the part's
  // proportions a point is as wide as its step across against its step
  // down.
  void thePreviewZoomsInBlocksAndShowsThePartsProportions() {
    Harness h;
    QTemporaryDir dir;
    h.LoadPicture(WritePicture(dir, QStringLiteral("p.bmp"), 80, 60));
    h.SetField(kPartWidth, QStringLiteral("6"));
    h.SetField(kPartHeight, QStringLiteral("2"));
    h.Click("Command3");
    PreviewWindow& preview = *h.window.preview_window();
    HeightmapBox& box = preview.heightmap_box();
    QCOMPARE(preview.size(), QSize(212, 212));  // opened at four times
    const QImage drawn = box.Image();
    preview.zoom_area().OneToOne();
    QCOMPARE(preview.size(), QSize(53, 53));
    preview.zoom_area().SetZoom(4);
    QCOMPARE(box.size(), QSize(212, 212));
    QCOMPARE(preview.size(), QSize(212, 212));
    const QImage shown = box.grab().toImage();
    for (int column = 0; column < 53; column += 7)
      for (int row = 0; row < 53; row += 5)
        for (int dx = 0; dx < 4; ++dx)
          for (int dy = 0; dy < 4; ++dy)
            QCOMPARE(Grey(shown.pixel(column * 4 + dx, row * 4 + dy)), Grey(drawn.pixel(column, row)));

    preview.SetPartProportions(true);  // 50 cuts over 6 across, over 2 down
    QCOMPARE(box.size(), QSize(212 * 3, 212));
    preview.zoom_area().OneToOne();
    QCOMPARE(box.size(), QSize(53 * 3, 53));
    QCOMPARE(Grey(box.grab().toImage().pixel(3 * 10 + 2, 20)), Grey(drawn.pixel(10, 20)));
    preview.SetPartProportions(false);
    QCOMPARE(box.size(), QSize(53, 53));

    int asked = 0;
    connect(&preview, &PreviewWindow::StockViewRequested, [&] { ++asked; });
    QToolButton* stock = preview.findChild<QToolButton*>(QStringLiteral("cmd_stock_view"));
    QVERIFY(stock && stock->isVisible());
    QCOMPARE(stock->geometry().right(), preview.width() - 3);
    stock->click();
    QCOMPARE(asked, 1);
  }

  // A preview that fits the screen shows all of it, with no scroll bar
  // over its edges; zoomed beyond the screen it scrolls, and back at one to
  // one it fits again.
  void aPreviewThatFitsHasNoScrollBars() {
    Harness h;
    QTemporaryDir dir;
    h.LoadPicture(WritePicture(dir, QStringLiteral("p.bmp"), 80, 60));
    h.SetField(kHorzCuts, QStringLiteral("600"));
    h.SetField(kVertCuts, QStringLiteral("400"));
    h.Click("Command3");
    PreviewWindow& preview = *h.window.preview_window();
    ZoomArea& zoom = preview.zoom_area();
    auto bars = [&] {
      QCoreApplication::processEvents();
      return std::pair(zoom.horizontalScrollBar()->isVisible(), zoom.verticalScrollBar()->isVisible());
    };
    QCOMPARE(preview.heightmap_box().size(), QSize(603, 403));
    QVERIFY(603 <= zoom.Room().width() && 403 <= zoom.Room().height());
    QCOMPARE(bars(), std::pair(false, false));
    QCOMPARE(zoom.viewport()->size(), QSize(603, 403));
    zoom.SetZoom(4);
    QCOMPARE(bars(), std::pair(true, true));
    zoom.OneToOne();
    QCOMPARE(bars(), std::pair(false, false));
    QCOMPARE(zoom.viewport()->size(), QSize(603, 403));
  }

  void aPreviewLargerThanTheScreenFitsIt() {
    Harness h;
    QTemporaryDir dir;
    h.LoadPicture(WritePicture(dir, QStringLiteral("p.bmp"), 40, 40));
    h.SetField(kHorzCuts, QStringLiteral("1500"));
    h.SetField(kVertCuts, QStringLiteral("1500"));
    h.Click("Command3");
    PreviewWindow& preview = *h.window.preview_window();
    QCOMPARE(preview.heightmap_box().Image().size(), QSize(1503, 1503));  // still a pixel a point
    const QSize room = preview.zoom_area().Room();
    QVERIFY(preview.width() <= room.width() && preview.height() <= room.height());
    QVERIFY(OnTheScreen(preview));
    QVERIFY(preview.zoom_area().Zoom() < 1);
  }

  void theStockViewShowsTheStockItsReportAndThePointClicked() {
    StockViewWindow window;
    StockView view = SyntheticStock(200, 160);
    const auto places = PlacesOf(200, 160);
    window.Show(view);
    QVERIFY(window.isVisible());
    QVERIFY(window.frameGeometry().width() <= window.screen()->availableGeometry().width());
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keySequence(&window, QKeySequence::Close);
    QVERIFY(!window.isVisible());
    window.Show(view);
    QCOMPARE(window.findChild<QLabel*>(QStringLiteral("lbl_report"))->text(),
             QString::fromStdString(view.report[0] + "\n" + view.report[1] + "\n" + view.report[2]));

    window.findChild<QPushButton*>(QStringLiteral("cmd_view_top"))->click();
    StockCanvas& canvas = window.canvas();
    QCOMPARE(canvas.camera().pitch, 90.0f);
    // The middle of the view is the middle of the part, seen from above.
    const QPoint middle(canvas.width() / 2, canvas.height() / 2);
    Mouse(canvas, QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
    Mouse(canvas, QEvent::MouseButtonRelease, middle, Qt::LeftButton, Qt::NoButton);
    const QString picked = window.findChild<QLabel*>(QStringLiteral("lbl_picked"))->text();
    QVERIFY2(picked.startsWith(QStringLiteral("X: 0.99")) || picked.startsWith(QStringLiteral("X: 1.00")),
             qPrintable(picked));
    QVERIFY2(picked.contains(QStringLiteral("Relief Z: -0.")), qPrintable(picked));

    // The gouge is red in the carved stock, not in the relief.
    StockRenderer::Hit hit;
    QImage frame = canvas.Frame();
    int red_carved = 0, red_relief = 0;
    for (int y = 0; y < frame.height(); y += 2)
      for (int x = 0; x < frame.width(); x += 2) {
        const QRgb pixel = frame.pixel(x, y);
        red_carved += qRed(pixel) > 2 * qGreen(pixel) && qRed(pixel) > 2 * qBlue(pixel);
      }
    window.findChild<QRadioButton*>(QStringLiteral("opt_relief"))->setChecked(true);
    frame = canvas.Frame();
    for (int y = 0; y < frame.height(); y += 2)
      for (int x = 0; x < frame.width(); x += 2) {
        const QRgb pixel = frame.pixel(x, y);
        red_relief += qRed(pixel) > 2 * qGreen(pixel) && qRed(pixel) > 2 * qBlue(pixel);
      }
    QVERIFY(red_carved > 20);
    QCOMPARE(red_relief, 0);
    QVERIFY(places.gouge_radius > 0 && !canvas.renderer().Pick(-1, 0, hit));

    // Left turns, right moves, the wheel zooms; the buttons go back.
    Drag(canvas, middle, middle + QPoint(40, 0), Qt::LeftButton);
    QVERIFY(canvas.camera().yaw != 0);
    Drag(canvas, middle, middle + QPoint(30, 10), Qt::RightButton);
    QCOMPARE(canvas.camera().pan_x, 30.0f);
    QWheelEvent wheel(QPointF(middle), canvas.mapToGlobal(QPointF(middle)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&canvas, &wheel);
    QVERIFY(canvas.camera().zoom > 1);
    window.findChild<QPushButton*>(QStringLiteral("cmd_view_front"))->click();
    QCOMPARE(canvas.camera().pitch, 0.0f);
    window.findChild<QPushButton*>(QStringLiteral("cmd_view_iso"))->click();
    QCOMPARE(canvas.camera().zoom, 1.0f);
    QCOMPARE(canvas.camera().pan_x, 0.0f);

    // Save Image… writes the drawing as shown.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stock.png"));
    window.choose_image_path = [&](const QString&) { return path; };
    window.findChild<QPushButton*>(QStringLiteral("cmd_save_image"))->click();
    const QImage saved(path);
    QCOMPARE(saved.size(), canvas.Frame().size());
    QCOMPARE(saved.convertToFormat(QImage::Format_RGB32),
             canvas.Frame().convertToFormat(QImage::Format_RGB32));
    // A name typed without an extension gets the PNG's.
    window.choose_image_path = [&](const QString&) { return dir.filePath(QStringLiteral("turned")); };
    window.findChild<QPushButton*>(QStringLiteral("cmd_save_image"))->click();
    QCOMPARE(QImage(dir.filePath(QStringLiteral("turned.png"))).size(), canvas.Frame().size());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("turned"))));
    // One it cannot write is said, naming the file and why.
    FileOutput files;
    testing::RecordingMessages messages;
    window.SetFiles(files, messages);
    const QString missing = dir.filePath(QStringLiteral("missing/folder/stock.png"));
    QVERIFY(!window.SaveImage(missing));
    QCOMPARE(messages.shown, std::vector<std::string>{"Could not write \"" + missing.toStdString() +
                                                      "\": No such file or directory"});
  }

  // Toolpath ticked, the path's feed lines and rapids are drawn over the
  // stock where the renderer projects them, and nowhere else; unticked,
  // the frame is the stock's alone again.
  void theToolpathIsDrawnOverTheStockWhenAsked() {
    StockViewWindow window;
    StockView view = SyntheticStock(200, 160);
    view.path = {{0.2f, 0.8f, 0.1f, PathPoint::kStart},
                 {1.8f, 0.8f, 0.1f, PathPoint::kFeed},
                 {1.8f, 1.4f, 0.1f, PathPoint::kRapid}};
    window.Show(view);
    window.findChild<QPushButton*>(QStringLiteral("cmd_view_top"))->click();
    StockCanvas& canvas = window.canvas();
    const QImage plain = canvas.Frame().copy();
    auto* toolpath = window.findChild<QCheckBox*>(QStringLiteral("chk_toolpath"));
    QVERIFY(toolpath && !toolpath->isChecked());
    toolpath->setChecked(true);
    QVERIFY(window.findChild<QLabel*>(QStringLiteral("lbl_legend"))->text().contains(QLatin1String("rapid")));
    const QImage drawn = canvas.Frame().copy();
    float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    QVERIFY(canvas.renderer().Project(0.2f, 0.8f, 0.1f, x0, y0));
    QVERIFY(canvas.renderer().Project(1.8f, 1.4f, 0.1f, x1, y1));
    int on_feed = 0, on_rapid = 0, elsewhere = 0;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x) {
        if (drawn.pixel(x, y) == plain.pixel(x, y)) continue;
        const bool feed_row =
            std::abs(y + 0.5f - y0) <= 1.5f && x + 0.5f >= x0 - 1.5f && x + 0.5f <= x1 + 1.5f;
        const bool rapid_column =
            std::abs(x + 0.5f - x1) <= 1.5f && y + 0.5f >= y1 - 1.5f && y + 0.5f <= y0 + 1.5f;
        ++(feed_row ? on_feed : rapid_column ? on_rapid : elsewhere);
      }
    QVERIFY2(on_feed > 0.8 * (x1 - x0), qPrintable(QString::number(on_feed)));
    QVERIFY2(on_rapid > 0.3 * (y0 - y1), qPrintable(QString::number(on_rapid)));  // dashed
    QCOMPARE(elsewhere, 0);
    // The feed is drawn half see-through in its colour, the rapid in white.
    const QRgb feed = drawn.pixel(static_cast<int>((x0 + x1) / 2), static_cast<int>(y0));
    QVERIFY2(qBlue(feed) < qBlue(plain.pixel(static_cast<int>((x0 + x1) / 2), static_cast<int>(y0))),
             qPrintable(QString::number(feed, 16)));
    toolpath->setChecked(false);
    QVERIFY(canvas.Frame() == plain);
  }

  // A groove cut deeper than the relief along y = 0.05, the rest of the
  // stock left standing above it.
  void aSimulationFillsTheViewCellByCell() {
    StockLayout layout;
    layout.step_x = layout.step_y = 0.01;
    layout.cuts_x = 20;
    layout.cuts_y = 15;
    layout.radius = 0.0625;
    const StockPlan plan = *PlanStock(layout);
    Simulator simulator(plan, 0.0625, 0);
    simulator.AddMove(true, {0, 0.05, 0.1}, 1);
    simulator.AddMove(false, {0, 0.05, -0.05}, 2);
    simulator.AddMove(false, {0.2, 0.05, -0.05}, 3);
    simulator.AddMove(true, {0.2, 0.05, 0.1}, 4);
    simulator.Finish();
    Grid<Vertex> relief;
    relief.Resize(20, 15);
    for (int i = 0; i <= 20; ++i)
      for (int j = 0; j <= 15; ++j) relief(i, j) = {i * 0.01f, j * 0.01f, -0.02f};

    const StockView view = StockViewOf(simulator, relief, 0.001, {"Deepest gouge: 0.0300"});
    QVERIFY(view.Valid());
    QCOMPARE(view.nx, simulator.Stock().columns);
    QCOMPARE(view.cell_y, static_cast<float>(simulator.Stock().hy));
    QCOMPARE(view.report, std::vector<std::string>{"Deepest gouge: 0.0300"});
    auto cell = [&](int i, int j) {
      return static_cast<std::size_t>(plan.margin_y + j * plan.resolution) * view.nx + plan.margin_x +
             i * plan.resolution;
    };
    QVERIFY(std::isnan(view.relief[0]));  // the margin, off the part
    QCOMPARE(view.kind[0], std::uint8_t{0});
    QCOMPARE(view.relief[cell(10, 5)], -0.02f);
    QCOMPARE(view.stock[cell(10, 5)], simulator.Stock().z[cell(10, 5)]);
    QCOMPARE(view.kind[cell(10, 5)], std::uint8_t{2});   // the groove: a gouge
    QCOMPARE(view.kind[cell(10, 12)], std::uint8_t{1});  // standing stock: material left
    // Between grid points the relief is interpolated, the kind the nearest point's.
    QCOMPARE(view.kind[cell(10, 5) + 1], std::uint8_t{2});

    StockViewWindow window;
    window.Show(view);
    window.findChild<QPushButton*>(QStringLiteral("cmd_view_top"))->click();
    StockCanvas& canvas = window.canvas();
    Mouse(canvas, QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton);
    Mouse(canvas, QEvent::MouseButtonRelease, QPointF(2, 2), Qt::LeftButton, Qt::NoButton);
    const QString off = window.findChild<QLabel*>(QStringLiteral("lbl_picked"))->text();
    QVERIFY2(
        off == QStringLiteral("No stock under the pointer") || off.contains(QStringLiteral("off the part")),
        qPrintable(off));

    // Deepest Gouge looks down on the report's deepest point, in the middle
    // of the drawing, zoomed in, and rings it.
    const StockReport report = MakeStockReport(simulator, relief, 0.001, "inch");
    QVERIFY(view.deepest_gouge);
    QCOMPARE(view.deepest_gouge->x, static_cast<float>(report.deepest_x));
    QCOMPARE(view.deepest_gouge->y, static_cast<float>(report.deepest_y));
    auto* gouge = window.findChild<QPushButton*>(QStringLiteral("cmd_view_gouge"));
    QVERIFY(gouge->isEnabled());
    gouge->click();
    QCOMPARE(canvas.camera().pitch, 90.0f);
    QCOMPARE(canvas.camera().zoom, StockViewWindow::kGougeZoom);
    const QImage& frame = canvas.Frame();
    float x = 0, y = 0;
    QVERIFY(
        canvas.renderer().Project(view.deepest_gouge->x, view.deepest_gouge->y, view.deepest_gouge->z, x, y));
    QVERIFY2(
        std::abs(x - frame.width() / 2.0f) <= 1 && std::abs(y - frame.height() / 2.0f) <= 1,
        qPrintable(QStringLiteral("%1, %2 in %3 x %4").arg(x).arg(y).arg(frame.width()).arg(frame.height())));
    int white = 0;  // the ring's, round the middle, 12 screen pixels out
    const int out = static_cast<int>(std::ceil(14 * canvas.devicePixelRatioF()));
    for (int dy = -out; dy <= out; ++dy)
      for (int dx = -out; dx <= out; ++dx)
        white += frame.pixel(static_cast<int>(x) + dx, static_cast<int>(y) + dy) == qRgb(255, 255, 255);
    QVERIFY2(white > 40, qPrintable(QString::number(white)));
    // The point is read as a click there reads it: the stock below its relief.
    const QString read = window.findChild<QLabel*>(QStringLiteral("lbl_picked"))->text();
    QVERIFY2(
        read.contains(QStringLiteral("  Z: -0.0500")) && read.contains(QStringLiteral("Relief Z: -0.0200")),
        qPrintable(read));

    // Where cells are finer than the screen's pixels, the point read is the
    // gouge's own, not a cell beside it under the middle pixel.
    StockView fine;
    fine.nx = 20000;
    fine.ny = 40;
    fine.cell_x = fine.cell_y = 0.0001f;
    fine.stock.assign(static_cast<std::size_t>(fine.nx) * fine.ny, 0.0f);
    fine.relief.assign(fine.stock.size(), 0.0f);
    for (int i = 0; i < fine.nx; ++i)  // a slope, so that every column has its own heights
      for (int j = 0; j < fine.ny; ++j) fine.relief[static_cast<std::size_t>(j) * fine.nx + i] = i * 1e-5f;
    fine.stock = fine.relief;
    const int gi = 12340, gj = 20;
    fine.stock[static_cast<std::size_t>(gj) * fine.nx + gi] -= 0.05f;
    fine.deepest_gouge = StockView::Spot{gi * fine.cell_x, gj * fine.cell_y,
                                         fine.stock[static_cast<std::size_t>(gj) * fine.nx + gi], gi * 1e-5f};
    window.Show(fine);
    gouge->click();
    const QString own = window.findChild<QLabel*>(QStringLiteral("lbl_picked"))->text();
    QCOMPARE(own, QStringLiteral("X: 1.2340  Y: 0.0020  Z: 0.0734\nRelief Z: 0.1234"));

    // A stock with no gouge has none to look at, and a new view drops the ring.
    StockView clean = view;
    clean.deepest_gouge.reset();
    window.Show(clean);
    QVERIFY(!gouge->isEnabled());
    QVERIFY(!canvas.MarkedSpot());
  }
};

TESSARY_UI_SUITE(ViewsTest);

}  // namespace tessary::testing

#include "views_test.moc"
