// ui_screenshots PHOTO OUTDIR: drives the real windows through a job on a
// photograph (scaled down to 360 pixels wide) and saves the three windows
// as PNG files for the documentation. Not a test; run it by hand, e.g.
//   QT_QPA_PLATFORM=offscreen ui_screenshots photo.jpg docs/screenshots

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>

#include "model/job_settings.h"
#include "ui/picture_window.h"
#include "ui/preview_window.h"
#include "ui/qt_platform.h"
#include "ui/settings_dialogs.h"
#include "ui_harness.h"

using namespace tessary;
using namespace tessary::testing;

namespace {

// Spins the event loop for at least ms milliseconds, so that repaints, timers and queued calls are
// handled before a window is grabbed. A plain sleep would leave them waiting.
void Wait(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Renders the widget itself rather than copying the screen, so it also works on the offscreen
// platform. The result is returned for the caller to fold into the exit code.
bool Save(QWidget& window, const QString& path) {
  const bool saved = window.grab().save(path);
  std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: ui_screenshots PHOTO OUTDIR\n");
    return 2;
  }
  // Declared before the window and so destroyed after it: the folder with the settings, the scaled
  // photo and the toolpath is there for as long as the window is.
  QTemporaryDir work;
  // The machine's settings and recent files of this run only.
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, work.filePath(QStringLiteral("settings")));
  const QImage photo(QString::fromLocal8Bit(argv[1]));
  if (photo.isNull()) return 1;
  const QString picture = work.filePath(QStringLiteral("photo.jpg"));
  // The height follows the photo's proportions: 720 by 480 becomes 360 by 240.
  photo.scaledToWidth(360, Qt::SmoothTransformation).save(picture, "JPEG", 90);
  const QDir out(QString::fromLocal8Bit(argv[2]));
  QDir().mkpath(out.path());

  RecordingMessages messages;
  QtEventPass events;
  ScriptedDialog dialog;
  FileOutput output;
  MainWindow window({messages, events, dialog, output});
  window.Start();
  Wait(200);
  if (!Save(window, out.filePath(QStringLiteral("main-window-start.png")))) return 1;

  auto field = [&](int i) { return window.findChild<QLineEdit*>(QStringLiteral("txt_bound_%1").arg(i)); };
  auto click = [&](const char* name) { window.findChild<QPushButton*>(QLatin1String(name))->click(); };
  // Queued before the clicks, in the order the two browse buttons ask: first the picture, then the
  // toolpath file.
  dialog.answers = {picture.toStdString(), work.filePath(QStringLiteral("photo.nc")).toStdString()};
  click("cmd_browseimage");
  click("Command1");
  click("cmd_browseoutfile");
  field(kPartWidth)->setText(QStringLiteral("3"));
  click("cmd_normh");
  field(kHorzCuts)->setText(QStringLiteral("180"));
  field(kVertCuts)->setText(QStringLiteral("120"));
  window.findChild<QCheckBox*>(QStringLiteral("chk_dir_2"))->setChecked(true);
  window.findChild<QCheckBox*>(QStringLiteral("chk_cuttercomp"))->setChecked(true);
  click("Command3");
  // The click returns while its job may still be running, so each job is waited for before the
  // next step.
  WaitForJob(window);
  click("Command2");
  WaitForJob(window);
  for (const std::string& shown : messages.shown) std::printf("message: %s\n", shown.c_str());

  PictureBox& surface = window.picture_window()->picture_box();
  // A point inside the picture at any size: 360 by 240 gives (151.2, 132).
  const QPointF at(surface.width() * 0.42, surface.height() * 0.55);
  QMouseEvent move(QEvent::MouseMove, at, surface.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  // Delivered before the call returns, so the event can live on the stack; a posted one would have
  // to be on the heap.
  QApplication::sendEvent(&surface, &move);
  Wait(250);
  bool saved = Save(window, out.filePath(QStringLiteral("main-window.png")));
  // Save stands left of the && so that it runs even after an earlier failure, which still keeps
  // the flag false.
  saved = Save(*window.picture_window(), out.filePath(QStringLiteral("picture-window.png"))) && saved;
  if (PreviewWindow* preview = window.preview_window())
    saved = Save(*preview, out.filePath(QStringLiteral("preview-window.png"))) && saved;

  // The 3D view of the stock the Post Out simulated.
  window.findChild<QAction*>(QStringLiteral("act_stock_view"))->trigger();
  Wait(800);
  if (QWidget* stock = window.stock_view_window())
    saved = Save(*stock, out.filePath(QStringLiteral("stock-view.png"))) && saved;
  // The two dialogs of the Machine menu, as they open.
  window.activateWindow();
  window.findChild<QAction*>(QStringLiteral("act_output_settings"))->trigger();
  Wait(250);
  if (auto* settings = window.findChild<OutputSettingsDialog*>()) {
    saved = Save(*settings, out.filePath(QStringLiteral("output-settings.png"))) && saved;
    // Dismissed without accepting, and the wait below lets the close be handled before the next
    // dialog opens.
    settings->reject();
  }
  Wait(100);
  window.findChild<QAction*>(QStringLiteral("act_cutter"))->trigger();
  Wait(250);
  if (auto* cutter = window.findChild<CutterDialog*>()) {
    saved = Save(*cutter, out.filePath(QStringLiteral("cutter.png"))) && saved;
    cutter->reject();
  }
  Wait(100);
  // A window or dialog that was not found is skipped and does not count as a failure; only a
  // failed save does.
  return saved ? 0 : 1;
}
