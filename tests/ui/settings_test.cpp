// Machine > Output Settings… and Machine > Cutter…, and the simulation that
// follows Post Out.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <thread>

#include "model/job_settings.h"
#include "simulation/stock_report.h"
#include "ui/preview_window.h"
#include "ui/settings_dialogs.h"
#include "ui/stock_view_window.h"
#include "ui_harness.h"
#include "ui_suites.h"

namespace tessary::testing {
namespace {

const std::string kPosted = "posting complete";

QAction* Action(const Harness& h, const char* name) { return h.Find<QAction>(QLatin1String(name)); }

// Opens the dialog of the action; null when it did not open.
template <typename Dialog>
Dialog* OpenDialog(Harness& h, const char* action) {
  Action(h, action)->trigger();
  return h.window.findChild<Dialog*>();
}

void SetText(QDialog* dialog, const char* field, const QString& text) {
  dialog->findChild<QLineEdit*>(QLatin1String(field))->setText(text);
}

void Choose(QDialog* dialog, const char* combo, const QString& data) {
  auto* box = dialog->findChild<QComboBox*>(QLatin1String(combo));
  box->setCurrentIndex(box->findData(data));
}

// tessary-batch with arguments; its exit code, or -1 when it did not run.
// What it wrote on stderr into err, when given.
int RunBatch(const QStringList& arguments, QString* err = nullptr) {
  QProcess batch;
  batch.start(QStringLiteral(TESSARY_BATCH), arguments);
  if (!batch.waitForFinished(120000) || batch.exitStatus() != QProcess::NormalExit) return -1;
  if (err) *err = QString::fromUtf8(batch.readAllStandardError());
  return batch.exitCode();
}

// A picture of sharp steps: an uncompensated ball cuts into them.
QString WriteSteps(const QTemporaryDir& dir) {
  QImage image(20, 20, QImage::Format_RGB32);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      image.setPixel(x, y, ((x / 4 + y / 4) % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
  const QString path = dir.filePath(QStringLiteral("steps.bmp"));
  image.save(path);
  return path;
}

}  // namespace

class SettingsTest : public QObject {
  Q_OBJECT

 private slots:
  // The machine's settings are the user's, kept for the whole run: each
  // test starts from the defaults.
  void cleanup() {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tessary"),
                       QStringLiteral("Tessary"));
    settings.remove(QStringLiteral("machine"));
  }

  void outputSettingsAreCheckedKeptAndSummedUp() {
    {
      Harness h;
      QCOMPARE(h.LabelText(QStringLiteral("sbar_settings")),
               QStringLiteral("Plain · inch · F") + h.Field(kFeedRate)->text());
      // Plain, the default, is one controllers refuse: the tooltip says so.
      const auto refused = [&h] {
        return h.Find<QLabel>(QStringLiteral("sbar_settings"))
            ->toolTip()
            .contains(QLatin1String("GRBL and LinuxCNC refuse it"));
      };
      QVERIFY(refused());
      auto* dialog = OpenDialog<OutputSettingsDialog>(h, "act_output_settings");
      QVERIFY(dialog && dialog->isVisible());
      for (const char* name : {"cmb_dialect", "cmb_units", "txt_plunge_feed", "txt_spindle", "txt_dwell",
                               "txt_tolerance", "txt_gouge_tolerance", "txt_sim_resolution", "txt_accel",
                               "txt_max_rate", "txt_junction", "txt_rapid_rate"}) {
        QWidget* field = dialog->findChild<QWidget*>(QLatin1String(name));
        QVERIFY2(field && !field->toolTip().isEmpty(), name);
      }
      // The lengths' captions name the job's unit.
      const auto caption = [dialog](const char* field) {
        const auto* form = qobject_cast<QFormLayout*>(dialog->layout()->itemAt(0)->layout());
        return qobject_cast<QLabel*>(form->labelForField(dialog->findChild<QWidget*>(QLatin1String(field))))
            ->text();
      };
      QCOMPARE(caption("txt_plunge_feed"), QStringLiteral("&Plunge feed (inch/min):"));
      Choose(dialog, "cmb_dialect", QStringLiteral("grbl"));
      Choose(dialog, "cmb_units", QStringLiteral("mm"));
      QCOMPARE(caption("txt_plunge_feed"), QStringLiteral("&Plunge feed (mm/min):"));
      QCOMPARE(caption("txt_tolerance"), QStringLiteral("Simplification &tolerance (mm):"));
      QCOMPARE(caption("txt_gouge_tolerance"), QStringLiteral("&Gouge tolerance (mm):"));
      // Each refused as tessary-batch refuses it, naming the value; the
      // dialog stays open and nothing is taken.
      const struct {
        const char* field;
        const char* text;
        const char* says;
      } refusals[] = {
          {"txt_plunge_feed", "40000",
           "The plunge feed needs a feed more than 0 and at most 32767, not '40000'"},
          {"txt_spindle", "12.5", "The spindle speed needs a whole number"},
          {"txt_dwell", "-1", "The dwell needs 0 to 3600 seconds, not '-1'"},
          {"txt_tolerance", "2", "The simplification tolerance needs a length of 0 to 1, not '2'"},
          {"txt_gouge_tolerance", "x", "The gouge tolerance needs a length of 0 or more"},
          {"txt_sim_resolution", "17",
           "The simulation resolution needs a whole number from 2 to 16, not '17'"},
          {"txt_sim_resolution", "2.5", "The simulation resolution needs a whole number from 2 to 16"},
          {"txt_accel", "10,20", "The acceleration needs one number or three (X,Y,Z)"},
          {"txt_max_rate", "0", "The maximum rate needs one number or three"},
          {"txt_junction", "0", "The junction deviation needs a number above 0, not '0'"},
          {"txt_rapid_rate", "-1", "The rapid rate needs a number above 0, not '-1'"},
      };
      for (const auto& r : refusals) {
        const QString kept = dialog->findChild<QLineEdit*>(QLatin1String(r.field))->text();
        SetText(dialog, r.field, QLatin1String(r.text));
        dialog->accept();
        QVERIFY2(dialog->Problem().startsWith(QLatin1String(r.says)), qPrintable(dialog->Problem()));
        QVERIFY(dialog->isVisible());
        QCOMPARE(h.window.Machine().output.dialect, Dialect::kPlain);
        SetText(dialog, r.field, kept);
      }
      SetText(dialog, "txt_plunge_feed", QStringLiteral("7.5"));
      SetText(dialog, "txt_spindle", QStringLiteral("12000"));
      SetText(dialog, "txt_accel", QStringLiteral("100,100,50"));
      SetText(dialog, "txt_junction", QStringLiteral(".02"));
      SetText(dialog, "txt_sim_resolution", QStringLiteral("6"));
      SetText(dialog, "txt_rapid_rate", QStringLiteral("2500"));
      dialog->accept();
      QVERIFY(dialog->Problem().isEmpty());
      QCOMPARE(h.window.Machine().output.dialect, Dialect::kGrbl);
      h.SetField(kFeedRate, QStringLiteral("15"));
      QCOMPARE(h.LabelText(QStringLiteral("sbar_settings")), QStringLiteral("GRBL · mm · F15"));
      QVERIFY(!refused());
    }
    // Kept for the next run.
    Harness next;
    const MachineSetup& kept = next.window.Machine();
    QCOMPARE(kept.output.dialect, Dialect::kGrbl);
    QCOMPARE(kept.output.units, Units::kMm);
    QCOMPARE(kept.output.plunge_feed, std::optional<double>(7.5));
    QCOMPARE(kept.output.spindle_rpm, std::optional<int>(12000));
    QCOMPARE(kept.machine.accel[2], 50.0);
    QCOMPARE(kept.machine.junction_deviation, 0.02);
    QCOMPARE(kept.sim_resolution, 6);
    QCOMPARE(kept.machine.rapid_rate, 2500.0);
    QVERIFY(next.LabelText(QStringLiteral("sbar_settings")).startsWith(QStringLiteral("GRBL · mm · F")));
  }

  // Settings that cannot be read (edited by hand, or from another version)
  // take their defaults, each on its own.
  void damagedSettingsTakeTheirDefaults() {
    {
      QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tessary"),
                         QStringLiteral("Tessary"));
      settings.setValue(QStringLiteral("machine/dialect"), QStringLiteral("fanuc"));
      settings.setValue(QStringLiteral("machine/units"), QStringLiteral("mm"));
      settings.setValue(QStringLiteral("machine/spindle_rpm"), QStringLiteral("-5"));
      settings.setValue(QStringLiteral("machine/accel"), QStringLiteral("1,2"));
      settings.setValue(QStringLiteral("machine/max_rate"), QStringLiteral("100,200,300"));
      settings.setValue(QStringLiteral("machine/junction_deviation"), QStringLiteral("nan"));
      settings.setValue(QStringLiteral("machine/sim_resolution"), QStringLiteral("1"));
      settings.setValue(QStringLiteral("machine/rapid_rate"), QStringLiteral("0"));
    }
    const MachineSetup setup = LoadMachineSetup();
    QCOMPARE(setup.output.dialect, Dialect::kPlain);
    QCOMPARE(setup.output.units, Units::kMm);
    QVERIFY(!setup.output.spindle_rpm);
    QCOMPARE(setup.machine.accel[1], MachineSettings{}.accel[1]);
    QCOMPARE(setup.machine.max_rate[2], 300.0);
    QCOMPARE(setup.machine.junction_deviation, MachineSettings{}.junction_deviation);
    QCOMPARE(setup.sim_resolution, kDefaultResolution);
    QCOMPARE(setup.machine.rapid_rate, MachineSettings{}.rapid_rate);
  }

  // Plain chosen again writes the files the batch front end writes with
  // its defaults, byte for byte; a dialect writes its own, and its need
  // of a feed is refused before the long work.
  void plainWritesTodaysFilesAndADialectItsOwn() {
    QTemporaryDir dir;
    const QString picture = WritePicture(dir, QStringLiteral("p.png"), 24, 18);
    const QString nc = dir.filePath(QStringLiteral("window.nc"));
    Harness h;
    MachineSetup grbl;
    grbl.output.dialect = Dialect::kGrbl;
    h.window.SetMachine(grbl);
    h.LoadPicture(picture);
    h.ChooseOutFile(nc);
    h.SetField(kFeedRate, QStringLiteral("0"));
    h.TakeMessages();
    h.Click("Command2");
    QCOMPARE(h.TakeMessages().size(), std::size_t{1});
    QVERIFY(!QFile::exists(nc));
    h.SetField(kFeedRate, QStringLiteral("20"));
    h.Click("Command2");
    QCOMPARE(h.TakeMessages(), std::vector<std::string>{kPosted});
    QVERIFY(ReadAll(nc).contains("G20"));

    h.window.SetMachine(MachineSetup{});
    h.SetField(kFeedRate, QStringLiteral("15"));
    h.Click("Command2");
    QCOMPARE(h.TakeMessages(), std::vector<std::string>{kPosted});
    const QString batch_nc = dir.filePath(QStringLiteral("batch.nc"));
    QCOMPARE(RunBatch({"--image", picture, "--out", batch_nc, "--feed-rate", "15"}), 0);
    QCOMPARE(ReadAll(nc), ReadAll(batch_nc));
    QCOMPARE(ReadAll(nc + ".cdl"), ReadAll(batch_nc + ".cdl"));
  }

  void postOutSimulatesTheJobAndKeepsItsReport() {
    QTemporaryDir dir;
    Harness h;
    QSignalSpy ready(&h.window, &MainWindow::SimulationReady);
    h.LoadPicture(WritePicture(dir, QStringLiteral("p.png"), 20, 20));
    h.ChooseOutFile(dir.filePath(QStringLiteral("p.nc")));
    h.TakeMessages();
    h.Click("Command2");
    QCOMPARE(h.TakeMessages(), std::vector<std::string>{kPosted});  // the box as it was
    QCOMPARE(ready.count(), 1);
    const JobSimulationResult* result = h.window.LastSimulation();
    QVERIFY(result);
    QCOMPARE(result->Report().points,
             (long long)(h.window.State().GridNX + 1) * (h.window.State().GridNY + 1));
    QVERIFY(result->Stock().columns > h.window.State().GridNX);
    QVERIFY2(h.window.SimulationText().startsWith(QLatin1String("Simulated: ")),
             qPrintable(h.window.SimulationText()));
    QVERIFY(h.window.SimulationText().endsWith(QLatin1String(" with acceleration")));
    QVERIFY(h.Find<QLabel>(QStringLiteral("sbar_simulation"))
                ->toolTip()
                .contains(QLatin1String("Machining time")));
    QVERIFY(h.StatusBarText().startsWith(QLatin1String("Posted ")));

    // The next Post Out lets the old one go first, and says so.
    QSignalSpy cleared(&h.window, &MainWindow::SimulationCleared);
    h.Click("Command2");
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(ready.count(), 2);
    QVERIFY(h.window.LastSimulation());
  }

  // File > Check G-code File… simulates a file against the job's relief as
  // tessary-batch --check does, writing nothing; a file it cannot follow is
  // refused in a message naming the line, and there is then no stock.
  void checkingAFileSimulatesItAsTheBatchFrontEndDoes() {
    QTemporaryDir dir;
    const QString picture = WritePicture(dir, QStringLiteral("p.png"), 20, 20);
    const QString nc = dir.filePath(QStringLiteral("p.nc"));
    Harness h;
    ScriptedDialog check;
    h.window.SetCheckDialog(&check);
    h.LoadPicture(picture);
    h.ChooseOutFile(nc);
    h.Click("Command2");
    const QByteArray posted = ReadAll(nc);
    h.TakeMessages();

    QSignalSpy ready(&h.window, &MainWindow::SimulationReady);
    check.answers.push_back(nc.toStdString());
    Action(h, "act_check_gcode")->trigger();
    QVERIFY(WaitForJob(h.window));
    QCOMPARE(ready.count(), 1);
    QVERIFY(check.shown.at(0).filter.rfind("G-code files", 0) == 0);
    QCOMPARE(h.TakeMessages(), std::vector<std::string>{});
    QCOMPARE(h.window.Summary(), QStringLiteral("Checked p.nc against the relief"));
    QVERIFY(h.window.LastSimulation());
    QCOMPARE(ReadAll(nc), posted);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3);  // the picture and the two posted files
    const QString report = dir.filePath(QStringLiteral("report.json"));
    const int code = RunBatch({"--image", picture, "--check", nc, "--report", report});
    QCOMPARE(code, h.window.GougeText().isEmpty() ? 0 : 3);
    QCOMPARE(ReadAll(report).toStdString(), ReportJson(h.window.LastSimulation()->Report()));
    // The 3D view names the file as checked, and says that this plain
    // file, like every plain file Tessary writes, feeds with no feed rate.
    Action(h, "act_stock_view")->trigger();
    QTRY_VERIFY(h.window.stock_view_window() && h.window.stock_view_window()->isVisible());
    const QString view =
        h.window.stock_view_window()->findChild<QLabel*>(QStringLiteral("lbl_report"))->text();
    const QString size = QLocale(QLocale::English).toString(qint64{posted.size()});  // grouped by commas
    QVERIFY2(view.contains(QStringLiteral("File checked: ")) &&
                 view.contains(QStringLiteral(" lines, %1 bytes").arg(size)),
             qPrintable(view));
    QVERIFY2(view.contains(QLatin1String("Feed rate: the file feeds from line ")), qPrintable(view));
    // The file's moves come with it, to be drawn over the stock: feeds
    // and the rapids between the passes.
    auto* stock_view = qobject_cast<StockViewWindow*>(h.window.stock_view_window());
    QVERIFY(stock_view);
    const std::vector<PathPoint>& path = stock_view->canvas().renderer().View().path;
    QVERIFY(path.size() > 10);
    QVERIFY(std::any_of(path.begin(), path.end(),
                        [](const PathPoint& p) { return p.kind == PathPoint::kRapid; }));
    QVERIFY(
        std::any_of(path.begin(), path.end(), [](const PathPoint& p) { return p.kind == PathPoint::kFeed; }));

    // The same file through a FIFO, which can be read once: the same
    // report, and the view gives the lines the check read, with no size.
    const QString fifo = dir.filePath(QStringLiteral("piped.nc"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    std::thread writer([&] {
      // Opened once the check opens it to read; given up after ten seconds.
      for (int tries = 0; tries < 1000; ++tries) {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          continue;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        for (qsizetype at = 0; at < posted.size();) {
          const ssize_t wrote =
              ::write(fd, posted.constData() + at, static_cast<std::size_t>(posted.size() - at));
          if (wrote <= 0) break;
          at += wrote;
        }
        ::close(fd);
        return;
      }
    });
    const std::string file_report = ReportJson(h.window.LastSimulation()->Report());
    check.answers.push_back(fifo.toStdString());
    Action(h, "act_check_gcode")->trigger();
    QVERIFY(WaitForJob(h.window));
    writer.join();
    QCOMPARE(h.TakeMessages(), std::vector<std::string>{});
    QVERIFY(h.window.LastSimulation());
    QCOMPARE(ReportJson(h.window.LastSimulation()->Report()), file_report);
    // The open view shows the new stock by itself.
    QLabel* view_report = h.window.stock_view_window()->findChild<QLabel*>(QStringLiteral("lbl_report"));
    QTRY_VERIFY(!view_report->text().contains(QLatin1String(" bytes")));
    QCOMPARE(h.window.Summary(), QStringLiteral("Checked piped.nc against the relief"));
    const QString piped = view_report->text();
    const qsizetype line_at = view.indexOf(QLatin1String("File checked: "));
    const QString file_lines = view.mid(line_at, view.indexOf(QLatin1String(" lines, "), line_at) - line_at);
    QVERIFY2(piped.contains(file_lines + QLatin1String(" lines")) &&
                 !piped.contains(QLatin1String(" bytes")) && !piped.contains(QLatin1String("none written")),
             qPrintable(piped + QLatin1String(" | ") + file_lines));
    // Preview Hmap drops the stock: the open view says so until the 3D
    // view is asked for again, which simulates the heights previewed.
    QLabel* stale = h.window.stock_view_window()->findChild<QLabel*>(QStringLiteral("lbl_stale"));
    QVERIFY(!stale->isVisible());
    h.Click("Command3");
    h.TakeMessages();
    QVERIFY(stale->isVisible());
    QCOMPARE(view_report->text(), piped);
    Action(h, "act_stock_view")->trigger();
    QVERIFY(WaitForJob(h.window));
    QTRY_VERIFY(view_report->text().contains(QLatin1String("File: none written")));
    QVERIFY(!stale->isVisible());

    // Writes a file by hand, checks it and gives the messages shown.
    auto check_written = [&](const char* name, const char* text) {
      const QString path = dir.filePath(QLatin1String(name));
      QFile file(path);
      if (!file.open(QIODevice::WriteOnly)) return std::vector<std::string>{"cannot write " + path.toStdString()};
      file.write(text);
      file.close();
      check.answers.push_back(path.toStdString());
      Action(h, "act_check_gcode")->trigger();
      WaitForJob(h.window);
      return h.TakeMessages();
    };
    const std::vector<std::string> shown = check_written("arc.nc", "G0 X0 Y0 Z0.1\nG2 X0.5 Y0.5 I0.25 J0\n");
    QCOMPARE(shown.size(), std::size_t{1});
    QVERIFY2(shown[0].find("arc.nc\" cannot be simulated: line 2: the arc \"G2\"") != std::string::npos,
             shown[0].c_str());
    QVERIFY(h.window.Summary().startsWith(QLatin1String("The G-code file")));
    QVERIFY(!h.window.LastSimulation());

    // A file for another origin is simulated, and warned of.
    const std::vector<std::string> warned =
        check_written("centred.nc", "G0 X-0.5 Y-0.5 Z0.1\nG1 Z-0.05 F10\nX0.5\nY0.5\nG0 Z0.1\n");
    QCOMPARE(warned.size(), std::size_t{1});
    QVERIFY2(warned[0].rfind("The file cuts beyond the part", 0) == 0, warned[0].c_str());
    QVERIFY(h.window.LastSimulation());
    QVERIFY(h.window.GougeText().startsWith(QLatin1String("The file cuts beyond the part")));

    // A rapid through the stock is flagged in the status bar, as a gouge is.
    QVERIFY(check_written("rapid.nc", "G20 G90\nG0 Z0.1\nG0 X0.5 Y0.5\nG0 Z-0.05\nG1 X0.6 F10\nG0 Z0.1\n")
                .empty());
    QVERIFY2(
        h.window.GougeText().startsWith(QLatin1String("The toolpath's rapids cut up to 0.05 into the stock")),
        qPrintable(h.window.GougeText()));
    auto* brief = h.Find<QLabel>(QStringLiteral("sbar_simulation"));
    QVERIFY2(brief->text().contains(QLatin1String("rapids cut"), Qt::CaseInsensitive),
             qPrintable(brief->text()));
    QVERIFY(brief->property("gouged").toBool());
  }

  // Every setting reaches the post and the simulation as the batch front
  // end's options of the same names take them: the same toolpath, the same
  // report.
  void theWindowsJobIsTheBatchJobWithTheSameSettings() {
    QTemporaryDir dir;
    const QString picture = WritePicture(dir, QStringLiteral("p.png"), 20, 16);
    const QString nc = dir.filePath(QStringLiteral("window.nc"));
    Harness h;
    MachineSetup setup;
    setup.output.dialect = Dialect::kGrbl;
    setup.output.units = Units::kMm;
    setup.output.plunge_feed = 5;
    setup.output.spindle_rpm = 1000;
    setup.output.dwell_seconds = 1;
    setup.output.tolerance = 0.001;
    setup.gouge_tolerance = 0.002;
    setup.machine.accel[0] = setup.machine.accel[1] = 50;
    setup.machine.accel[2] = 20;
    for (double& rate : setup.machine.max_rate) rate = 800;
    setup.machine.junction_deviation = 0.02;
    setup.machine.rapid_rate = 1200;
    setup.sim_resolution = 3;
    h.window.SetMachine(setup);
    h.LoadPicture(picture);
    h.ChooseOutFile(nc);
    h.SetField(kFeedRate, QStringLiteral("20"));
    h.Click("Command2");
    QVERIFY(h.window.LastSimulation());

    const QString batch_nc = dir.filePath(QStringLiteral("batch.nc"));
    const QString report = dir.filePath(QStringLiteral("report.json"));
    // clang-format off
    const QStringList arguments = {
        "--image", picture, "--out", batch_nc, "--feed-rate", "20", "--dialect", "grbl", "--units", "mm",
        "--plunge-feed", "5", "--spindle", "1000", "--dwell", "1", "--tolerance", "0.001",
        "--gouge-tolerance", "0.002", "--accel", "50,50,20", "--max-rate", "800", "--junction-deviation", "0.02",
        "--rapid-rate", "1200", "--sim-resolution", "3", "--report", report};
    // clang-format on
    // The batch front end warns (exit code 3) when the window shows a gouge.
    QCOMPARE(RunBatch(arguments), h.window.GougeText().isEmpty() ? 0 : 3);
    QCOMPARE(ReadAll(nc), ReadAll(batch_nc));
    QCOMPARE(ReadAll(report).toStdString(), ReportJson(h.window.LastSimulation()->Report()));
  }

  // View > 3D View and the preview's 3D button show the last Post Out's
  // stock, with its report; before one, the status bar says how to get it.
  void theThreeDViewShowsTheLastSimulatedStock() {
    QTemporaryDir dir;
    Harness h;
    h.LoadPicture(WritePicture(dir, QStringLiteral("p.png"), 20, 20));
    h.ChooseOutFile(dir.filePath(QStringLiteral("p.nc")));
    Action(h, "act_stock_view")->trigger();
    QVERIFY(!h.window.stock_view_window());
    QVERIFY(h.window.Summary().startsWith(QLatin1String("No simulated stock yet")));
    h.Click("Command3");
    // Asked for while Post Out runs, the view waits for it, then shows its
    // stock.
    h.Press("Command2");
    QVERIFY(h.window.CommandRunning());
    Action(h, "act_stock_view")->trigger();
    QCOMPARE(h.window.Summary(), QStringLiteral("The 3D view waits for the job to end"));
    QVERIFY(WaitForJob(h.window));
    QVERIFY(h.window.LastSimulation());
    QTRY_VERIFY(h.window.stock_view_window() && h.window.stock_view_window()->isVisible());
    h.window.stock_view_window()->hide();
    h.window.preview_window()->findChild<QToolButton*>(QStringLiteral("cmd_stock_view"))->click();
    QWidget* view = h.window.stock_view_window();
    QVERIFY(view && view->isVisible());
    const QString report = view->findChild<QLabel*>(QStringLiteral("lbl_report"))->text();
    QVERIFY2(report.contains(QLatin1String("Machining time")), qPrintable(report));
    const qint64 bytes = QFileInfo(dir.filePath(QStringLiteral("p.nc"))).size();
    const QString size = QLocale(QLocale::English).toString(bytes);  // grouped by commas
    QVERIFY2(report.contains(QStringLiteral(" lines, %1 bytes").arg(size)), qPrintable(report));
    // Save Image… proposes a name beside the toolpath.
    QString proposed;
    auto* stock_view = qobject_cast<StockViewWindow*>(view);
    stock_view->choose_image_path = [&](const QString& suggested) {
      proposed = suggested;
      return QString();  // cancelled
    };
    stock_view->findChild<QPushButton*>(QStringLiteral("cmd_save_image"))->click();
    QCOMPARE(proposed, dir.filePath(QStringLiteral("p-stock.png")));
  }

  // After Preview Hmap, with no toolpath file chosen, the 3D view
  // simulates the job when it is asked for (the preview itself stays as
  // quick as it was) and shows the stock; nothing is written.
  void theThreeDViewAfterAPreviewSimulatesTheJob() {
    QTemporaryDir dir;
    Harness h;
    h.LoadPicture(WritePicture(dir, QStringLiteral("p.png"), 20, 20));
    QSignalSpy ready(&h.window, &MainWindow::SimulationReady);
    h.TakeMessages();
    h.Click("Command3");
    QCOMPARE(ready.count(), 0);
    QVERIFY(!h.window.LastSimulation());
    // Asked for by its key in the preview.
    PreviewWindow* preview = h.window.preview_window();
    preview->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(preview));
    QTest::keySequence(preview, QKeySequence(QStringLiteral("Ctrl+3")));
    QVERIFY(WaitForJob(h.window));
    QCOMPARE(h.TakeMessages(), std::vector<std::string>{});  // the simulation shows no box
    QCOMPARE(ready.count(), 1);
    QVERIFY(h.window.LastSimulation());
    QTRY_VERIFY(h.window.stock_view_window() && h.window.stock_view_window()->isVisible());
    const QString report =
        h.window.stock_view_window()->findChild<QLabel*>(QStringLiteral("lbl_report"))->text();
    QVERIFY2(report.contains(QLatin1String("File: none written")), qPrintable(report));
    QVERIFY(QDir(dir.path()).entryList(QDir::Files) == QStringList{QStringLiteral("p.png")});
    // With no direction ticked there is no toolpath to simulate: the status
    // bar says so.
    h.Box("chk_dir", kCutUp)->setChecked(false);
    h.Click("Command3");
    Action(h, "act_stock_view")->trigger();
    QVERIFY(WaitForJob(h.window));
    QVERIFY(!h.window.LastSimulation());
    QVERIFY(h.window.SimulationText().startsWith(QLatin1String("Not simulated: ")));
  }

  void aGougeDeeperThanTheToleranceIsAWarningLine() {
    QTemporaryDir dir;
    Harness h;
    h.LoadPicture(WriteSteps(dir));
    h.ChooseOutFile(dir.filePath(QStringLiteral("steps.nc")));
    h.TakeMessages();
    h.Click("Command2");
    QVERIFY(h.window.LastSimulation());
    QVERIFY(h.window.LastSimulation()->Report().gouged_points > 0);
    QVERIFY2(h.window.SimulationText().startsWith(QLatin1String("Simulated: gouges at ")),
             qPrintable(h.window.SimulationText()));
    QCOMPARE(h.window.GougeText().toStdString(), *h.window.LastSimulation()->GougeWarning());
    auto* line = h.Find<QLabel>(QStringLiteral("sbar_simulation"));
    QVERIFY2(line->text().startsWith(QLatin1String("Gouged ")), qPrintable(line->text()));
    QVERIFY(line->property("gouged").toBool());
    QVERIFY(line->toolTip().contains(h.window.GougeText()));
    // The 3D view, where the gouges show red, gives the warning too.
    Action(h, "act_stock_view")->trigger();
    QTRY_VERIFY(h.window.stock_view_window() && h.window.stock_view_window()->isVisible());
    const QString view =
        h.window.stock_view_window()->findChild<QLabel*>(QStringLiteral("lbl_report"))->text();
    QVERIFY2(view.contains(h.window.GougeText()), qPrintable(view));

    // A tolerance deeper than the deepest gouge: no warning.
    MachineSetup lenient;
    lenient.gouge_tolerance = h.window.LastSimulation()->Report().deepest_gouge * 2;
    h.window.SetMachine(lenient);
    h.Click("Command2");
    QVERIFY(h.window.GougeText().isEmpty());
    QVERIFY(!line->property("gouged").toBool());
    QVERIFY(line->text().startsWith(QStringLiteral("No gouge · ")));
    QVERIFY(h.window.SimulationText().startsWith(QLatin1String("Simulated: no gouge; ")));
    // The open view shows the new stock, with no warning left from before.
    QTRY_VERIFY(!h.window.stock_view_window()
                     ->findChild<QLabel*>(QStringLiteral("lbl_report"))
                     ->text()
                     .contains(QLatin1String("The toolpath cuts")));
  }

  // Another shape is compensated for and posted, and not simulated; the
  // cutter goes into the job file, and the batch front end runs it to the
  // same bytes.
  void theCutterIsTheJobs() {
    QTemporaryDir dir;
    const QString nc = dir.filePath(QStringLiteral("window.nc"));
    const QString job = dir.filePath(QStringLiteral("flat.tessary"));
    {
      Harness h;
      h.LoadPicture(WritePicture(dir, QStringLiteral("p.png"), 20, 20));
      h.ChooseOutFile(nc);
      h.Find<QCheckBox>(QStringLiteral("chk_cuttercomp"))->setChecked(true);
      auto* dialog = OpenDialog<CutterDialog>(h, "act_cutter");
      QVERIFY(dialog);
      // The ball's empty diameter says what it stands for; no other shape's does.
      auto* diameter = dialog->findChild<QLineEdit*>(QStringLiteral("txt_tool_diameter"));
      QVERIFY(diameter->placeholderText().contains(QLatin1String("Cutter Dia.")));
      Choose(dialog, "cmb_shape", QStringLiteral("vbit"));
      QVERIFY(diameter->placeholderText().isEmpty());
      auto* tip = dialog->findChild<QLineEdit*>(QStringLiteral("txt_tool_tip"));
      QCOMPARE(tip->placeholderText(), QStringLiteral("0, pointed"));  // a tapered ball's has none
      Choose(dialog, "cmb_shape", QStringLiteral("taper"));
      QVERIFY(tip->placeholderText().isEmpty());
      Choose(dialog, "cmb_shape", QStringLiteral("vbit"));
      SetText(dialog, "txt_tool_diameter", QStringLiteral(".25"));
      SetText(dialog, "txt_tool_angle", QStringLiteral("200"));
      dialog->accept();
      QVERIFY2(dialog->Problem().contains(QLatin1String("ANGLE")), qPrintable(dialog->Problem()));
      QCOMPARE(h.window.Cutter(), JobCutter{});
      Choose(dialog, "cmb_shape", QStringLiteral("flat"));
      QVERIFY(!dialog->findChild<QLineEdit*>(QStringLiteral("txt_tool_angle"))->isEnabled());
      dialog->findChild<QCheckBox*>(QStringLiteral("chk_area_sampling"))->setChecked(true);
      dialog->accept();
      QVERIFY(dialog->Problem().isEmpty());
      QCOMPARE(ToolSettingText(h.window.Cutter().tool), std::string("flat:0.25"));
      QVERIFY(h.window.Cutter().area_sampling);
      QVERIFY(h.window.State().AreaSampling);

      h.TakeMessages();
      h.Click("Command2");
      QCOMPARE(h.TakeMessages(), std::vector<std::string>{kPosted});
      // The simulation sweeps the flat end mill as it is.
      QVERIFY(h.window.LastSimulation());
      QVERIFY2(h.window.SimulationText().startsWith(QLatin1String("Simulated: ")),
               qPrintable(h.window.SimulationText()));
      QVERIFY(h.window.SaveJob(job.toStdString()));
    }
    Harness reopened;
    QVERIFY(reopened.window.OpenJob(job.toStdString()));
    QCOMPARE(ToolSettingText(reopened.window.Cutter().tool), std::string("flat:0.25"));
    QVERIFY(reopened.window.Cutter().area_sampling && !reopened.window.Cutter().precise_heights);
    QCOMPARE(reopened.window.State().Tool, reopened.window.Cutter().tool);  // the picture loaded with it
    QVERIFY(reopened.window.State().AreaSampling);
    const QString batch_nc = dir.filePath(QStringLiteral("batch.nc"));
    QCOMPARE(RunBatch({"--job", job, "--out", batch_nc}), 0);
    QCOMPARE(ReadAll(batch_nc), ReadAll(nc));
    // Not the ball's toolpath: the cutter made the difference.
    QCOMPARE(RunBatch({"--job", job, "--out", batch_nc, "--tool", "ball"}), 0);
    QVERIFY(ReadAll(batch_nc) != ReadAll(nc));
  }

  // A logo on a transparent background: loaded as stored, the status bar
  // says where the choice is; laid over white in the Cutter dialog, the
  // picture loads again with a white background; the job file keeps the
  // choice and the batch front end posts the same bytes from it.
  // A picture of 16 bits a channel gives 256 heights unless Precise
  // heights is ticked: the status bar says so until it is.
  void sixteenBitPicturesSayHowTheirHeightsAreTaken() {
    QTemporaryDir dir;
    QImage ramp(64, 8, QImage::Format_Grayscale16);
    for (int y = 0; y < ramp.height(); ++y) {
      auto* row = reinterpret_cast<std::uint16_t*>(ramp.scanLine(y));
      for (int x = 0; x < ramp.width(); ++x) row[x] = static_cast<std::uint16_t>(x * 1000);
    }
    const QString picture = dir.filePath(QStringLiteral("depth.png"));
    QVERIFY(ramp.save(picture));
    const QString note =
        QStringLiteral(", its 16 bits a channel taken as 8 (Machine > Cutter…: Precise heights)");
    Harness h;
    h.LoadPicture(picture);
    QVERIFY2(h.StatusBarText().endsWith(note), qPrintable(h.StatusBarText()));
    JobCutter precise = h.window.Cutter();
    precise.precise_heights = true;
    h.window.SetCutter(precise);  // loads the picture again
    h.TakeMessages();
    QVERIFY2(
        h.StatusBarText().startsWith(QStringLiteral("Loaded depth.png")) && !h.StatusBarText().contains(note),
        qPrintable(h.StatusBarText()));
  }

  void transparentPixelsAreLaidOverWhiteWhenAsked() {
    QTemporaryDir dir;
    QImage logo(12, 10, QImage::Format_ARGB32);
    logo.fill(qRgba(0, 0, 0, 0));
    for (int y = 3; y < 7; ++y)
      for (int x = 4; x < 8; ++x) logo.setPixel(x, y, qRgba(0, 0, 0, 255));
    const QString picture = dir.filePath(QStringLiteral("logo.png"));
    QVERIFY(logo.save(picture));
    const QString nc = dir.filePath(QStringLiteral("window.nc")),
                  job = dir.filePath(QStringLiteral("logo.tessary"));
    {
      Harness h;
      h.LoadPicture(picture);
      QVERIFY2(h.StatusBarText().endsWith(
                   QStringLiteral(", transparent pixels at their stored colour (Machine > Cutter…)")),
               qPrintable(h.StatusBarText()));
      QCOMPARE(h.window.State().ColorMatrix(0, 0), (PixelRGB{0, 0, 0}));
      auto* dialog = OpenDialog<CutterDialog>(h, "act_cutter");
      QVERIFY(dialog);
      Choose(dialog, "cmb_transparent", QStringLiteral("white"));
      dialog->accept();
      QVERIFY(dialog->Problem().isEmpty());
      QCOMPARE(h.window.Cutter().transparent, Transparency::kWhite);
      QTRY_COMPARE(h.window.State().ColorMatrix(0, 0), (PixelRGB{255, 255, 255}));  // loaded again
      QCOMPARE(h.window.State().ColorMatrix(5, 5), (PixelRGB{0, 0, 0}));
      QVERIFY2(!h.StatusBarText().contains(QLatin1String("transparent")), qPrintable(h.StatusBarText()));
      // The load that Precise heights asks for waits for the dialog to
      // close (run within it, the dialog went while it was still closing).
      dialog = OpenDialog<CutterDialog>(h, "act_cutter");
      QVERIFY(dialog);
      dialog->findChild<QCheckBox*>(QStringLiteral("chk_precise_heights"))->setChecked(true);
      h.TakeMessages();
      dialog->accept();
      std::vector<std::string> shown;
      QTRY_VERIFY([&] {
        for (const std::string& text : h.TakeMessages()) shown.push_back(text);
        return !shown.empty();
      }());
      QCOMPARE(shown, std::vector<std::string>{"Matrix Created Successfully"});
      QVERIFY(h.window.State().PreciseHeights);
      h.ChooseOutFile(nc);
      h.TakeMessages();
      h.Click("Command2");
      QCOMPARE(h.TakeMessages(), std::vector<std::string>{kPosted});
      QVERIFY(h.window.SaveJob(job.toStdString()));
    }
    const QString batch_nc = dir.filePath(QStringLiteral("batch.nc"));
    QCOMPARE(RunBatch({"--job", job, "--out", batch_nc}), 0);
    QCOMPARE(ReadAll(batch_nc), ReadAll(nc));
    QString err;
    QCOMPARE(RunBatch({"--job", job, "--out", batch_nc, "--transparent", "stored"}, &err), 0);
    QVERIFY(ReadAll(batch_nc) != ReadAll(nc));
    QCOMPARE(err,
             QStringLiteral("Note: ") + picture +
                 QStringLiteral(" has transparent pixels, taken at their stored colour; --transparent white "
                                "lays the picture over white.\n"));
    QCOMPARE(RunBatch({"--image", picture, "--out", batch_nc, "--transparent", "black"}, &err), 0);
    QVERIFY2(err.isEmpty(), qPrintable(err));
    QCOMPARE(RunBatch({"--job", job, "--out", batch_nc, "--transparent", "grey"}), 2);
  }

  // Zig-zag and roughing are set in the Cutter dialog, checked as the batch
  // front end checks them; Post Out writes the roughing toolpath beside the
  // finishing one and tells of both; the job file carries them, and the
  // batch front end runs it to the same four files.
  void roughingAndZigzagAreTheJobs() {
    QTemporaryDir dir;
    const QString nc = dir.filePath(QStringLiteral("window.nc"));
    const QString job = dir.filePath(QStringLiteral("rough.tessary"));
    JobCutter saved;
    {
      Harness h;
      h.LoadPicture(WriteSteps(dir));
      h.ChooseOutFile(nc);
      h.Find<QCheckBox>(QStringLiteral("chk_cuttercomp"))->setChecked(true);
      auto* dialog = OpenDialog<CutterDialog>(h, "act_cutter");
      QVERIFY(dialog);
      dialog->findChild<QCheckBox*>(QStringLiteral("chk_zigzag"))->setChecked(true);
      dialog->findChild<QGroupBox*>(QStringLiteral("grp_roughing"))->setChecked(true);
      // The empty allowance names its default in the job's unit.
      QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("txt_stock_allowance"))->placeholderText(),
               QStringLiteral("0.01 inch"));
      QCOMPARE(CutterDialog(JobCutter{}, Units::kMm)
                   .findChild<QLineEdit*>(QStringLiteral("txt_stock_allowance"))
                   ->placeholderText(),
               QStringLiteral("0.254 mm"));
      const struct {
        const char* field;
        const char* text;
        const char* says;
      } refused[] = {
          {"txt_rough_tool", "ball", "The roughing tool cannot be taken: the tool's own diameter"},
          {"txt_rough_tool", "drill:1", "The roughing tool cannot be taken: "},
          {"txt_step_down", "0", "Step-down needs a length more than 0, not '0'"},
          {"txt_stepover", "1.5", "Stepover needs a share more than 0 and at most 1, not '1.5'"},
          {"txt_stock_allowance", "-1", "Stock allowance needs a length of 0 or more, not '-1'"},
      };
      for (const auto& c : refused) {
        const QString before = dialog->findChild<QLineEdit*>(QLatin1String(c.field))->text();
        SetText(dialog, c.field, QLatin1String(c.text));
        dialog->accept();
        QVERIFY2(dialog->Problem().startsWith(QLatin1String(c.says)), qPrintable(dialog->Problem()));
        QCOMPARE(h.window.Cutter(), JobCutter{});
        SetText(dialog, c.field, before);
      }
      SetText(dialog, "txt_rough_tool", QStringLiteral("flat:0.1"));
      SetText(dialog, "txt_step_down", QStringLiteral("0.3"));
      SetText(dialog, "txt_stepover", QStringLiteral("0.5"));
      dialog->accept();
      QVERIFY2(dialog->Problem().isEmpty(), qPrintable(dialog->Problem()));
      const RoughingJob& rough = h.window.Cutter().roughing;
      QVERIFY(rough.zigzag && rough.rough);
      QCOMPARE(ToolSettingText(*rough.tool), std::string("flat:0.1"));
      QCOMPARE(*rough.step_down, 0.3);
      QCOMPARE(rough.stepover, 0.5);
      QVERIFY(!rough.allowance);

      h.TakeMessages();
      h.Click("Command2");
      QCOMPARE(h.TakeMessages(), std::vector<std::string>{kPosted});
      QVERIFY2(h.window.Summary().endsWith(QLatin1String(
                   "window.nc and window.nc.cdl, roughing to window-rough.nc and window-rough.nc.cdl")),
               qPrintable(h.window.Summary()));
      // Too long for the status bar, it is there whole under the pointer.
      QCOMPARE(h.Find<QStatusBar>(QStringLiteral("sbar"))->toolTip(), h.window.Summary());
      const QString finding = h.window.SimulationText();
      QVERIFY2(finding.contains(QLatin1String("; zig-zag saves ")) &&
                   finding.contains(QLatin1String("; roughing: ")),
               qPrintable(finding));
      QVERIFY(h.window.SaveJob(job.toStdString()));
      saved = h.window.Cutter();

      // The roughing toolpath checked from the window is swept with the
      // roughing tool, as the batch front end sweeps it from the job file.
      ScriptedDialog check;
      h.window.SetCheckDialog(&check);
      const QString rough_nc = dir.filePath(QStringLiteral("window-rough.nc"));
      check.answers.push_back(rough_nc.toStdString());
      Action(h, "act_check_gcode")->trigger();
      QVERIFY(WaitForJob(h.window));
      QCOMPARE(h.window.Summary(),
               QStringLiteral("Checked window-rough.nc against the relief, as the roughing "
                              "toolpath with the roughing tool"));
      const QString report = dir.filePath(QStringLiteral("rough-report.json"));
      const int code = RunBatch({"--job", job, "--check", rough_nc, "--report", report});
      QVERIFY(code == 0 || code == 3);
      QCOMPARE(ReadAll(report).toStdString(), ReportJson(h.window.LastSimulation()->Report()));
    }
    Harness reopened;
    QVERIFY(reopened.window.OpenJob(job.toStdString()));
    QCOMPARE(reopened.window.Cutter(), saved);
    const QString batch_nc = dir.filePath(QStringLiteral("batch.nc"));
    QCOMPARE(RunBatch({"--job", job, "--out", batch_nc}), 0);
    for (const char* end : {".nc", ".nc.cdl", "-rough.nc", "-rough.nc.cdl"}) {
      const QByteArray window = ReadAll(dir.filePath(QStringLiteral("window") + QLatin1String(end)));
      QVERIFY2(!window.isEmpty(), end);
      QVERIFY2(window == ReadAll(dir.filePath(QStringLiteral("batch") + QLatin1String(end))), end);
    }
    // Each option overrides the file's setting.
    const QByteArray rough = ReadAll(dir.filePath(QStringLiteral("batch-rough.nc")));
    QCOMPARE(RunBatch({"--job", job, "--out", batch_nc, "--step-down", "0.01"}), 0);
    QVERIFY(ReadAll(dir.filePath(QStringLiteral("batch-rough.nc"))) != rough);
  }
};

TESSARY_UI_SUITE(SettingsTest);

}  // namespace tessary::testing

#include "settings_test.moc"
