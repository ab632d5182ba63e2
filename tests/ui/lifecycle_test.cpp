// Closing the main window unloads the other windows and ends the program.

#include <QFile>
#include <QTest>
#include <QTimer>
#include <memory>

#include "ui/picture_window.h"
#include "ui/preview_window.h"
#include "ui_harness.h"
#include "ui_suites.h"

namespace tessary::testing {
namespace {

// Runs the application's event loop until the program would end; false if
// it has not ended within the time.
bool ProgramEndsAfter(const std::function<void()>& action) {
  bool timed_out = false;
  QTimer::singleShot(0, action);
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, [&] {
    timed_out = true;
    QCoreApplication::exit(1);
  });
  limit.start(5000);
  const int code = QApplication::exec();
  return code == 0 && !timed_out;
}

}  // namespace

class LifecycleTest : public QObject {
  Q_OBJECT

 private slots:
  // Its close box hides it; "Show image window" brings it back, restored
  // when it was minimised.
  void thePictureWindowHidesOnItsCloseAndComesBack() {
    Harness h;
    PictureWindow* picwin = h.window.picture_window();
    picwin->close();
    QVERIFY(!picwin->isVisible());
    QVERIFY(h.window.isVisible());
    h.Click("Command4");
    QVERIFY(picwin->isVisible());
    picwin->showMinimized();
    h.Click("Command4");
    QVERIFY(!(picwin->windowState() & Qt::WindowMinimized));
    QVERIFY(h.messages.shown.empty());
  }

  void closingWithoutAPreviewEndsTheProgram() {
    Harness h;
    QPointer<PictureWindow> picwin = h.window.picture_window();
    QVERIFY(ProgramEndsAfter([&] { h.window.close(); }));
    QVERIFY(picwin.isNull());
    QVERIFY(!h.window.isVisible());
  }

  void closingWithAPreviewOpenEndsTheProgram() {
    Harness h;
    QTemporaryDir dir;
    h.LoadPicture(WritePicture(dir, QStringLiteral("p.bmp"), 30, 30));
    h.Click("Command3");
    QPointer<PreviewWindow> preview = h.window.preview_window();
    QPointer<PictureWindow> picwin = h.window.picture_window();
    QVERIFY(preview && preview->isVisible());
    QVERIFY(ProgramEndsAfter([&] { h.window.close(); }));
    QVERIFY(preview.isNull());
    QVERIFY(picwin.isNull());
  }

  void closingAfterThePreviewWasClosedEndsTheProgram() {
    Harness h;
    QTemporaryDir dir;
    h.LoadPicture(WritePicture(dir, QStringLiteral("p.bmp"), 30, 30));
    h.Click("Command3");
    h.window.preview_window()->close();
    QVERIFY(ProgramEndsAfter([&] { h.window.close(); }));
    QVERIFY(!h.window.preview_window());
  }

  // The window destroyed while a job runs (the program ending under it):
  // the job is stopped and waited for, and what it still had to say is
  // dropped.
  void destroyingTheWindowDuringAJobStopsTheJob() {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("part.nc"));
    RecordingMessages messages;
    HookedEvents events;
    ScriptedDialog dialog;
    FileOutput output;
    auto window = std::make_unique<MainWindow>(Platform{messages, events, dialog, output});
    window->Start();
    dialog.answers = {WritePicture(dir, QStringLiteral("p.bmp"), 300, 300).toStdString(), out.toStdString()};
    for (const char* button : {"cmd_browseimage", "Command1", "cmd_browseoutfile"})
      window->findChild<QPushButton*>(QLatin1String(button))->click();
    window->findChild<QLineEdit*>(QStringLiteral("txt_bound_7"))->setText(QStringLiteral("1500"));
    window->findChild<QLineEdit*>(QStringLiteral("txt_bound_8"))->setText(QStringLiteral("1500"));
    window->findChild<QCheckBox*>(QStringLiteral("chk_cuttercomp"))->setChecked(true);
    messages.shown.clear();
    window->findChild<QPushButton*>(QStringLiteral("Command2"))->click();
    QTRY_VERIFY(window->StatusText().find("comensation") != std::string::npos);
    QVERIFY(window->CommandRunning());
    window.reset();
    QTest::qWait(20);  // nothing of the old job is left to run
    QVERIFY(messages.shown.empty());
    QVERIFY(!QFile::exists(out));
  }
};

TESSARY_UI_SUITE(LifecycleTest);

}  // namespace tessary::testing

#include "lifecycle_test.moc"
