// ui_views_walk PHOTO OUTDIR TAG: the views' walk on a real screen (an X
// server with a window manager): loads the photograph at its full size,
// zooms the picture window in on a point, previews the heights at the
// part's proportions, zoomed, and opens the 3D view on a stock made from the
// photograph's heights with a gouge and some material left. After each step
// it saves the whole screen as OUTDIR/TAG-N-STEP.png with `import -window
// root`, and prints each window's frame against the screen's available area.
// Not a test; tests/ui/views_walk.sh runs it on three screens.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProcess>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>

#include "model/job_settings.h"
#include "ui/picture_window.h"
#include "ui/preview_window.h"
#include "ui/qt_platform.h"
#include "ui/stock_view_window.h"
#include "ui_harness.h"

using namespace tessary;
using namespace tessary::testing;

namespace {

void Wait(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void Report(const char* name, const QWidget& window) {
  const QRect room = window.screen()->availableGeometry(), frame = window.frameGeometry();
  std::printf("  %-16s frame %dx%d at %d,%d, available %dx%d: %s\n", name, frame.width(), frame.height(),
              frame.x(), frame.y(), room.width(), room.height(),
              room.contains(frame) ? "on the screen" : "OFF THE SCREEN");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: ui_views_walk PHOTO OUTDIR TAG\n");
    return 2;
  }
  // The machine's settings and recent files of this walk only.
  QTemporaryDir settings;
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
  const QDir out(QString::fromLocal8Bit(argv[2]));
  const QString tag = QString::fromLocal8Bit(argv[3]);
  QDir().mkpath(out.path());
  int shot = 0;
  auto shoot = [&](const char* step) {
    Wait(700);
    const QString path =
        out.filePath(QStringLiteral("%1-%2-%3.png").arg(tag).arg(++shot).arg(QLatin1String(step)));
    const int status = QProcess::execute(QStringLiteral("import"),
                                         {QStringLiteral("-window"), QStringLiteral("root"), path});
    std::printf("%s %s\n", status == 0 ? "wrote" : "could not write", qPrintable(path));
  };

  RecordingMessages messages;
  QtEventPass events;
  ScriptedDialog dialog;
  FileOutput output;
  MainWindow window({messages, events, dialog, output});
  window.Start();
  Wait(300);
  std::printf("screen %dx%d, available %dx%d, scale %.1f\n", window.screen()->geometry().width(),
              window.screen()->geometry().height(), window.screen()->availableGeometry().width(),
              window.screen()->availableGeometry().height(), window.screen()->devicePixelRatio());

  window.OpenPicture(argv[1]);
  PictureWindow& picture = *window.picture_window();
  Wait(300);
  std::printf("picture %dx%d opens at zoom %.3f\n", picture.picture_box().InnerWidth(),
              picture.picture_box().InnerHeight(), picture.zoom_area().Zoom());
  Report("picture window", picture);
  shoot("picture");

  // One to one, scrolled to the ladybird (right of the middle).
  ZoomArea& zoom = picture.zoom_area();
  zoom.OneToOne();
  const QSize seen = zoom.viewport()->size();
  zoom.horizontalScrollBar()->setValue(picture.picture_box().InnerWidth() * 70 / 100 - seen.width() / 2);
  zoom.verticalScrollBar()->setValue(picture.picture_box().InnerHeight() * 52 / 100 - seen.height() / 2);
  zoom.ZoomIn(QPointF(seen.width() / 2.0, seen.height() / 2.0));
  const QPointF at(seen.width() / 2.0, seen.height() / 2.0);
  QMouseEvent move(QEvent::MouseMove, picture.picture_box().mapFrom(zoom.viewport(), at),
                   zoom.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&picture.picture_box(), &move);
  std::printf("zoomed to %.3f; readout %s\n", zoom.Zoom(), window.StatusText().c_str());
  Report("picture window", picture);
  shoot("zoom");

  auto field = [&](int i) { return window.findChild<QLineEdit*>(QStringLiteral("txt_bound_%1").arg(i)); };
  field(kPartWidth)->setText(QStringLiteral("4"));
  field(kPartHeight)->setText(QStringLiteral("2.5"));
  field(kHorzCuts)->setText(QStringLiteral("160"));
  field(kVertCuts)->setText(QStringLiteral("50"));
  window.findChild<QPushButton*>(QStringLiteral("Command3"))->click();
  WaitForJob(window);
  PreviewWindow* preview = window.preview_window();
  if (!preview) return 1;
  preview->SetPartProportions(true);
  preview->zoom_area().ZoomIn();
  preview->zoom_area().ZoomIn();
  std::printf("preview %dx%d points at zoom %.2f, part proportions\n",
              preview->heightmap_box().NaturalSize().width(), preview->heightmap_box().NaturalSize().height(),
              preview->zoom_area().Zoom());
  Report("preview window", *preview);
  shoot("preview");

  // A stock over the photograph's heights: the relief a quarter inch deep,
  // the stock on it but for a gouge and a strip of material left.
  const WorkingState& state = window.State();
  StockView view;
  view.nx = state.GridNX + 1;
  view.ny = state.GridNY + 1;
  view.cell_x = state.StepX;
  view.cell_y = state.StepY;
  view.tolerance = 0.002f;
  view.stock.resize(static_cast<std::size_t>(view.nx) * view.ny);
  view.relief.resize(view.stock.size());
  const int rows = view.ny;
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < view.nx; ++i) {
      const float relief = 0.25f * (state.Vmap(i, j).z - 1.0f);
      float stock = relief;
      const float di = (i - view.nx * 0.7f) * view.cell_x, dj = (j - rows * 0.3f) * view.cell_y;
      if (di * di + dj * dj < 0.15f * 0.15f) stock = relief - 0.03f;
      if (j > rows - 5) stock = relief + 0.02f;
      view.relief[static_cast<std::size_t>(j) * view.nx + i] = relief;
      view.stock[static_cast<std::size_t>(j) * view.nx + i] = stock;
    }
  {
    const int i = static_cast<int>(view.nx * 0.7f), j = static_cast<int>(rows * 0.3f);
    const std::size_t at = static_cast<std::size_t>(j) * view.nx + i;
    view.deepest_gouge = StockView::Spot{i * view.cell_x, j * view.cell_y, view.stock[at], view.relief[at]};
  }
  view.report = {"Deepest gouge: 0.0300 at X 2.80 Y 0.75", "Material left: 0.0200 at most",
                 "Time: 41 min (rapids 2 min)", "File: 96 482 lines, 2 318 004 bytes"};
  StockViewWindow stock;
  stock.Show(view);
  Wait(400);
  StockCanvas& canvas = stock.canvas();
  canvas.PickAt(QPoint(canvas.width() / 2, canvas.height() / 2));
  Report("3D view", stock);
  shoot("stock");
  canvas.camera().Turn(-60, -20);
  canvas.Redraw(false);
  stock.findChild<QRadioButton*>(QStringLiteral("opt_carved"))->setChecked(true);
  shoot("stock-turned");
  return 0;
}
