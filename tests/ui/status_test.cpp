// The pixel readout, the status line, progress during long work, and one
// command at a time.

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>

#include "image/color_value.h"
#include "model/job_settings.h"
#include "ui/job_runner.h"
#include "ui/picture_window.h"
#include "ui/pixel_readout.h"
#include "ui/preview_window.h"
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
    PictureBox& surface = h.window.picture_window()->picture_box();
    const QRgb pixel = surface.Image().pixel(39, 2);
    MoveMouse(surface, QPointF(39.6, 2.2));
    const std::string expected = "X: 39 Y: 2 Red: " + std::to_string(qRed(pixel)) +
                                 " Green: " + std::to_string(qGreen(pixel)) +
                                 " Blue: " + std::to_string(qBlue(pixel));
    QCOMPARE(h.window.StatusText(), expected);

    QElapsedTimer clock;
    clock.start();
    while (h.StatusBarText() != QString::fromStdString(expected) && clock.elapsed() < 1000) QTest::qWait(1);
    QCOMPARE(h.StatusBarText(), QString::fromStdString(expected));
    QVERIFY2(clock.elapsed() <= 150,
             qPrintable(QString::number(clock.elapsed())));  // one 100 ms tick, and slack

    MoveMouse(surface, QPointF(-2, 5));  // dragged off the picture
    QCOMPARE(h.window.StatusText(), std::string("X:-2 Y: 5 Red: 255 Green: 0 Blue: 0"));
  }

  void beforeAPictureTheReadoutGivesTheEmptyBox() {
    Harness h;
    PictureBox& surface = h.window.picture_window()->picture_box();
    const QColor background = surface.palette().color(QPalette::Window);
    MoveMouse(surface, QPointF(5, 6));
    QCOMPARE(h.window.StatusText(), "X: 5 Y: 6 Red: " + std::to_string(background.red()) +
                                        " Green: " + std::to_string(background.green()) +
                                        " Blue: " + std::to_string(background.blue()));
  }

  void statTextOnlyStoresTheText() {
    Harness h;
    h.window.SetStatusText("half way");
    QCOMPARE(h.window.StatusText(), std::string("half way"));
    QVERIFY(h.StatusBarText().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(h.StatusBarText(), QStringLiteral("half way"), 1000);
  }

  // A report may come every few microseconds: progress publishes its text
  // at most once per interval, and always the first and the last.
  void progressPublishesAtMostEveryInterval() {
    std::vector<std::string> published;
    auto publish = [&](const std::string& text) { published.push_back(text); };
    std::atomic<bool> stop{false};
    StatusProgress progress(publish, stop, std::chrono::milliseconds(10));
    const long long total = 3'000'000;
    QElapsedTimer clock;
    clock.start();
    for (long long k = 1; k <= total; ++k) progress.Report(k, total);
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(published.size() >= 2 && static_cast<qint64>(published.size()) <= elapsed / 10 + 3,
             qPrintable(QString::number(published.size())));
    QCOMPARE(published.front(), std::string("Performing cutter comensation: 0%"));
    QCOMPARE(published.back(), std::string("Performing cutter comensation: 100%"));

    published.clear();
    StatusProgress every(publish, stop, std::chrono::milliseconds(0));
    for (long long k = 1; k <= 121; ++k) every.Report(k, 121);
    QCOMPARE(published.size(), size_t{121});
    QCOMPARE(published.front(), std::string("Performing cutter comensation: .83%"));
    QVERIFY(!every.StopRequested());
    stop = true;
    QVERIFY(every.StopRequested());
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

  // Clicks on every command button and edits of the fields while a job
  // compensates change nothing: no second command runs, and the job comes
  // out as it was set when it began. The window stays live meanwhile: its
  // timers fire and the status bar shows the progress.
  void oneCommandAtATime() {
    QTemporaryDir dir;
    const QString picture = WritePicture(dir, QStringLiteral("p.bmp"), 64, 64);
    auto set_up = [&](Harness& h, const QString& out) {
      h.LoadPicture(picture);
      h.ChooseOutFile(out);
      h.SetField(kHorzCuts, QStringLiteral("600"));
      h.SetField(kVertCuts, QStringLiteral("600"));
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
    int meddled = 0, ticks = 0;
    bool progress_shown = false, stage_shown = false;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] { ticks += h.window.CommandRunning(); });
    timer.start();
    h.Press("Command2");
    QVERIFY(h.window.CommandRunning());
    QVERIFY(WaitForJob(h.window, [&] {
      progress_shown = progress_shown || h.StatusBarText().contains(QStringLiteral("comensation"));
      // The simulation that follows names itself over compensation's text.
      stage_shown = stage_shown || h.StatusBarText() == QStringLiteral("Simulating the cut…");
      if (h.window.StatusText().find("comensation") == std::string::npos) return;
      ++meddled;
      for (const char* button : {"Command1", "Command2", "Command3", "Command4", "cmd_normh", "cmd_normW",
                                 "cmd_browseimage", "cmd_browseoutfile"})
        QTest::mouseClick(h.Find<QPushButton>(QLatin1String(button)), Qt::LeftButton);
      h.Field(kHorzCuts)->setText(QStringLiteral("11"));
      h.Field(kVertCuts)->setText(QStringLiteral("900"));
      h.Field(kZStockTop)->setText(QStringLiteral("-.05"));
      h.Field(kZBottom)->setText(QStringLiteral("-3"));
      h.Box("chk_dir", kCutLeft)->setChecked(true);
    }));
    QVERIFY(meddled >= 1);
    QVERIFY(progress_shown);
    QVERIFY(stage_shown);
    QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
    QCOMPARE(h.TakeMessages(), std::vector<std::string>{"posting complete"});
    QVERIFY(h.dialog.shown.size() == 2);  // the two choices of set_up, nothing since
    QCOMPARE(h.window.State().GridNX, 600);
    QVERIFY(!h.window.preview_window());
    QCOMPARE(ReadAll(busy), ReadAll(reference));
    QVERIFY(h.window.isVisible());
  }

  // A job's message is shown on the window thread, and the job goes on only
  // once it has been dismissed.
  void aJobWaitsForItsMessage() {
    struct SlowMessages final : MessageSink {
      void Show(const Message& message) override {
        shown.push_back(message.text);
        on_window_thread = on_window_thread && QThread::currentThread() == qApp->thread();
        if (shown.size() == 1) {  // a modal box the user takes a while over
          QTest::qWait(200);
          out_file_while_shown = QFile::exists(out_file);
        }
      }
      std::vector<std::string> shown;
      QString out_file;
      bool on_window_thread = true, out_file_while_shown = true;
    } messages;
    HookedEvents events;
    ScriptedDialog dialog;
    FileOutput output;
    MainWindow window({messages, events, dialog, output});
    window.Start();
    QTemporaryDir dir;
    messages.out_file = dir.filePath(QStringLiteral("part.nc"));
    dialog.answers = {WritePicture(dir, QStringLiteral("p.bmp"), 20, 20).toStdString(),
                      messages.out_file.toStdString()};
    for (const char* button : {"cmd_browseimage", "Command1", "cmd_browseoutfile"})
      window.findChild<QPushButton*>(QLatin1String(button))->click();
    window.findChild<QCheckBox*>(QStringLiteral("chk_cuttercomp"))->setChecked(true);
    window.findChild<QLineEdit*>(QStringLiteral("txt_bound_12"))->setText(QStringLiteral("0"));
    messages.shown.clear();
    window.findChild<QPushButton*>(QStringLiteral("Command2"))->click();
    QVERIFY(WaitForJob(window));
    QCOMPARE(messages.shown,
             (std::vector<std::string>{"The radius for cutter compensation must be more than zero.",
                                       "posting complete"}));
    QVERIFY(messages.on_window_thread);
    QVERIFY(!messages.out_file_while_shown);
    QVERIFY(QFile::exists(messages.out_file));
  }

  // What a job throws ends it with a message, shown on the window thread;
  // its follow-up is told the job did not complete.
  void aJobThatThrowsEndsWithItsMessage() {
    RecordingMessages messages;
    JobRunner jobs(messages);
    const struct {
      std::function<bool(MessageSink&, Progress&)> work;
      std::vector<std::string> shown;
      bool completed;
    } cases[] = {
        {[](MessageSink& m, Progress&) -> bool {
           m.Show(Message{Severity::kInformation, "first"});
           throw std::bad_alloc();
         },
         {"first", "There is not enough memory for this job."},
         false},
        {[](MessageSink&, Progress&) -> bool { throw std::runtime_error("the disk went away"); },
         {"the disk went away"},
         false},
        {[](MessageSink&, Progress& p) { return !p.StopRequested(); }, {}, true},
    };
    for (const auto& c : cases) {
      messages.shown.clear();
      int then_runs = 0;
      bool completed = !c.completed;
      jobs.Start(c.work, [&](bool done) {
        ++then_runs;
        completed = done;
      });
      QVERIFY(jobs.Running());
      QTRY_VERIFY(!jobs.Running());
      QCOMPARE(messages.shown, c.shown);
      QCOMPARE(then_runs, 1);
      QCOMPARE(completed, c.completed);
    }
  }

  // A stop asked for while a long compensation runs ends the job with the
  // stop message; the files already there keep their bytes, and nothing
  // is left beside them.
  void aStopLeavesTheFilesAsTheyWere() {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("part.nc"));
    Harness h;
    h.LoadPicture(WritePicture(dir, QStringLiteral("p.bmp"), 300, 300));
    h.ChooseOutFile(out);
    h.Click("Command3");  // previewed: the 3D view would simulate the job when asked for
    h.SetField(kHorzCuts, QStringLiteral("1500"));
    h.SetField(kVertCuts, QStringLiteral("1500"));
    h.Find<QCheckBox>(QStringLiteral("chk_cuttercomp"))->setChecked(true);
    for (const QString& path : {out, out + QStringLiteral(".cdl")}) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("G00Z1.\r\nthe earlier job\r\n");
    }
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    h.TakeMessages();
    h.window.RequestStop();  // no job: nothing to stop
    h.Press("Command2");
    bool asked = false;
    QVERIFY(WaitForJob(h.window, [&] {
      if (asked || h.window.StatusText().find("comensation") == std::string::npos) return;
      asked = true;
      // The 3D view asked for meanwhile waits for the job, which is then
      // stopped: no view comes, and no simulation starts in its stead.
      h.Find<QAction>(QStringLiteral("act_stock_view"))->trigger();
      h.window.RequestStop();
    }));
    QVERIFY(asked);
    QTest::qWait(50);
    QVERIFY(!h.window.CommandRunning());
    QVERIFY(!h.window.stock_view_window());
    QCOMPARE(h.TakeMessages(), std::vector<std::string>{"The job was stopped; no file was changed."});
    QCOMPARE(ReadAll(out), QByteArray("G00Z1.\r\nthe earlier job\r\n"));
    QCOMPARE(ReadAll(out + QStringLiteral(".cdl")), QByteArray("G00Z1.\r\nthe earlier job\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);

    // The stop was for that job only: the next one posts.
    h.SetField(kHorzCuts, QStringLiteral("50"));
    h.SetField(kVertCuts, QStringLiteral("50"));
    h.Click("Command2");
    QCOMPARE(h.TakeMessages(), std::vector<std::string>{"posting complete"});
    QVERIFY(ReadAll(out).startsWith("G00Z0.1\r\n"));
  }

  // Closing the window while a job runs stops the job, and the window
  // closes once it has ended, with the other windows.
  void closingDuringAJobStopsItAndCloses() {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("part.nc"));
    Harness h;
    h.LoadPicture(WritePicture(dir, QStringLiteral("p.bmp"), 300, 300));
    h.ChooseOutFile(out);
    h.SetField(kHorzCuts, QStringLiteral("1500"));
    h.SetField(kVertCuts, QStringLiteral("1500"));
    h.Find<QCheckBox>(QStringLiteral("chk_cuttercomp"))->setChecked(true);
    h.TakeMessages();
    h.Press("Command3");
    bool closed = false;
    QVERIFY(WaitForJob(h.window, [&] {
      if (closed || h.window.StatusText().find("comensation") == std::string::npos) return;
      closed = true;
      QVERIFY(!h.window.close());  // not yet
      QVERIFY(h.window.isVisible());
    }));
    QVERIFY(closed);
    QCOMPARE(h.TakeMessages(), std::vector<std::string>{"The job was stopped; no file was changed."});
    QVERIFY(!h.window.isVisible());
    QVERIFY(!h.window.picture_window());
    QVERIFY(!h.window.preview_window());
    QVERIFY(!QFile::exists(out));
  }
};

TESSARY_UI_SUITE(StatusTest);

}  // namespace tessary::testing

#include "status_test.moc"
