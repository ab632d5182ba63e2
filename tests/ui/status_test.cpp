// The pixel readout, the status line, progress during long work, and one
// command at a time.

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>
#include <chrono>

#include "image/color_value.h"
#include "ui/picture_window.h"
#include "model/job_settings.h"
#include "ui/preview_window.h"
#include "ui/pixel_readout.h"
#include "ui/status_progress.h"
#include "ui_harness.h"
#include "ui_suites.h"

namespace tessary::testing {
namespace {

void MoveMouse(QWidget& widget, QPointF at) {
  QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &move);
}

}  // namespace

class StatusTest : public QObject {
  Q_OBJECT

 private slots:
  void readoutText_data() {
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    QTest::addColumn<int>("color");
    QTest::addColumn<QString>("text");
    QTest::newRow("a pixel") << 12.0f << 7.0f << ColorValue(255, 128, 0)
                             << "X: 12 Y: 7 Red: 255 Green: 128 Blue: 0";
    QTest::newRow("the origin of a white picture")
        << 0.0f << 0.0f << ColorValue(255, 255, 255) << "X: 0 Y: 0 Red: 255 Green: 255 Blue: 255";
    QTest::newRow("off the picture") << -3.0f << 1200.0f << -1 << "X:-3 Y: 1200 Red: 255 Green: 0 Blue: 0";
  }
  void readoutText() {
    QFETCH(float, x);
    QFETCH(float, y);
    QFETCH(int, color);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(PixelReadout(x, y, color)), text);
  }

  void theMouseOverThePictureReachesTheStatusBarWithinATick() {
    Harness h;
    QTemporaryDir dir;
    h.LoadPicture(WritePicture(dir, QStringLiteral("p.bmp"), 40, 30));
    PictureBox& surface = h.window.picture_window()->PicMain();
    const QRgb pixel = surface.Image().pixel(39, 2);
    MoveMouse(surface, QPointF(39.6, 2.2));
    const std::string expected = "X: 39 Y: 2 Red: " + std::to_string(qRed(pixel)) +
                                 " Green: " + std::to_string(qGreen(pixel)) +
                                 " Blue: " + std::to_string(qBlue(pixel));
    QCOMPARE(h.window.State().StatusText, expected);

    QElapsedTimer clock;
    clock.start();
    while (h.StatusBarText() != QString::fromStdString(expected) && clock.elapsed() < 1000) QTest::qWait(1);
    QCOMPARE(h.StatusBarText(), QString::fromStdString(expected));
    QVERIFY2(clock.elapsed() <= 150,
             qPrintable(QString::number(clock.elapsed())));  // one 100 ms tick, and slack

    MoveMouse(surface, QPointF(-2, 5));  // dragged off the picture
    QCOMPARE(h.window.State().StatusText, std::string("X:-2 Y: 5 Red: 255 Green: 0 Blue: 0"));
  }

  void beforeAPictureTheReadoutGivesTheEmptyBox() {
    Harness h;
    PictureBox& surface = h.window.picture_window()->PicMain();
    const QColor background = surface.palette().color(QPalette::Window);
    MoveMouse(surface, QPointF(5, 6));
    QCOMPARE(h.window.State().StatusText, "X: 5 Y: 6 Red: " + std::to_string(background.red()) +
                                              " Green: " + std::to_string(background.green()) +
                                              " Blue: " + std::to_string(background.blue()));
  }

  void statTextOnlyStoresTheText() {
    Harness h;
    h.window.StatText("half way");
    QCOMPARE(h.window.State().StatusText, std::string("half way"));
    QVERIFY(h.StatusBarText().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(h.StatusBarText(), QStringLiteral("half way"), 1000);
  }

  // A pass costs a microsecond even with nothing pending: progress runs one
  // at most every interval, and always at the end, with the last text.
  void progressRunsEventsAtMostEveryInterval() {
    std::string text;
    CountingEvents events;
    StatusProgress progress(text, events, std::chrono::milliseconds(10));
    const long long total = 3'000'000;
    QElapsedTimer clock;
    clock.start();
    for (long long k = 1; k <= total; ++k) progress.Report(k, total);
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(events.runs >= 1 && events.runs <= elapsed / 10 + 2, qPrintable(QString::number(events.runs)));
    QCOMPARE(text, std::string("Performing cutter comensation: 100%"));

    StatusProgress every(text, events, std::chrono::milliseconds(0));
    events.runs = 0;
    for (long long k = 1; k <= 121; ++k) {
      every.Report(k, 121);
      if (k == 1) QCOMPARE(text, std::string("Performing cutter comensation: .83%"));
    }
    QCOMPARE(events.runs, 121);
  }

  // The load lets events run once, between showing the picture and reading
  // it; a click then is ignored, and the load reads the name it began with.
  void clicksDuringTheLoadAreIgnored() {
    QTemporaryDir dir;
    const QString first = WritePicture(dir, QStringLiteral("first.bmp"), 12, 9);
    Harness h;
    h.dialog.answers.push_back(first.toStdString());
    h.Click("cmd_browseimage");
    h.dialog.answers.push_back(WritePicture(dir, QStringLiteral("second.bmp"), 5, 5).toStdString());
    int meddled = 0;
    h.events.hook = [&] {
      if (!h.window.CommandRunning()) return;
      ++meddled;
      for (const char* button : {"Command1", "Command2", "Command3", "cmd_browseimage"})
        QTest::mouseClick(h.Find<QPushButton>(QLatin1String(button)), Qt::LeftButton);
    };
    h.Click("Command1");
    QCOMPARE(meddled, 1);
    QCOMPARE(h.TakeMessages(), std::vector<std::string>{"Matrix Created Successfully"});
    QCOMPARE(h.window.State().ImageWidth, 12);
    QCOMPARE(h.LabelText(QStringLiteral("lbl_picname")), first);
    QVERIFY(!h.window.preview_window());
  }

  // Clicks on every command button and edits of the fields from inside a
  // running compensation change nothing: no second command runs, and the
  // job comes out as it was set when the command began.
  void oneCommandAtATime() {
    QTemporaryDir dir;
    const QString picture = WritePicture(dir, QStringLiteral("p.bmp"), 64, 64);
    auto set_up = [&](Harness& h, const QString& out) {
      h.LoadPicture(picture);
      h.ChooseOutFile(out);
      h.SetField(kHorzCuts, QStringLiteral("120"));
      h.SetField(kVertCuts, QStringLiteral("120"));
      h.SetField(kCutterDia, QStringLiteral(".2"));
      h.Find<QCheckBox>(QStringLiteral("chk_cuttercomp"))->setChecked(true);
      h.TakeMessages();
    };

    Harness quiet;
    const QString reference = dir.filePath(QStringLiteral("quiet.nc"));
    set_up(quiet, reference);
    quiet.Click("Command2");
    QCOMPARE(quiet.TakeMessages(), std::vector<std::string>{"posting complete"});

    Harness h;
    const QString busy = dir.filePath(QStringLiteral("busy.nc"));
    set_up(h, busy);
    int meddled = 0;
    h.events.hook = [&] {
      if (!h.window.CommandRunning() || h.window.State().StatusText.find("comensation") == std::string::npos)
        return;
      ++meddled;
      for (const char* button : {"Command1", "Command2", "Command3", "Command4", "cmd_normh", "cmd_normW",
                                 "cmd_browseimage", "cmd_browseoutfile"})
        QTest::mouseClick(h.Find<QPushButton>(QLatin1String(button)), Qt::LeftButton);
      h.Field(kHorzCuts)->setText(QStringLiteral("11"));
      h.Field(kVertCuts)->setText(QStringLiteral("900"));
      h.Field(kZStockTop)->setText(QStringLiteral("-.05"));
      h.Field(kZBottom)->setText(QStringLiteral("-3"));
      h.Box("chk_dir", kCutLeft)->setChecked(true);
      h.window.close();  // waits for the command to end
    };
    h.events.runs = 0;
    h.Click("Command2");
    QVERIFY(meddled >= 1);
    QCOMPARE(h.TakeMessages(), std::vector<std::string>{"posting complete"});
    QVERIFY(h.dialog.shown.size() == 2);  // the two choices of set_up, nothing since
    QCOMPARE(h.window.State().GridNX, 120);
    QVERIFY(!h.window.preview_window());
    QCOMPARE(ReadAll(busy), ReadAll(reference));
    // The close asked for meanwhile took effect once the command ended.
    QVERIFY(!h.window.isVisible());
    QVERIFY(!h.window.picture_window());
  }
};

TESSARY_UI_SUITE(StatusTest);

}  // namespace tessary::testing

#include "status_test.moc"
