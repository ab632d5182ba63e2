// The desktop program as people expect it: jobs that run and stop, the
// status bar's account of each command, fields that tell how they are
// read, the menu bar, job files and drag and drop.

#include <unistd.h>

#include <QAction>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QTest>
#include <QUrl>

#include "model/field_table.h"
#include "model/job_file.h"
#include "ui/picture_window.h"
#include "ui/preview_window.h"
#include "ui_harness.h"
#include "ui_suites.h"

namespace tessary::testing {
namespace {

using Messages = std::vector<std::string>;
// Whole texts again, compared as complete lists, so these tests also fail when a box too many
// appears.
const std::string kLoaded = "Matrix Created Successfully";
const std::string kPosted = "posting complete";
const std::string kStopped = "The job was stopped; no file was changed.";

// A string_view need not end in a null, so its length is passed along.
QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A job whose compensation takes seconds: a 300 x 300 picture, 1500 cuts
// each way and "Use Cutter Comp." ticked.
void SetUpLongJob(Harness& h, const QTemporaryDir& dir, const QString& out, bool compensate = true) {
  // The picture is written into the caller's folder as p.bmp; tests that list the folder
  // afterwards count on that name.
  h.LoadPicture(WritePicture(dir, QStringLiteral("p.bmp"), 300, 300));
  h.ChooseOutFile(out);
  h.SetField(kHorzCuts, QStringLiteral("1500"));
  // 1500 cuts each way cross at 2,250,000 places, which is what makes the job last long enough to
  // be caught running.
  h.SetField(kVertCuts, QStringLiteral("1500"));
  // With compensate false the heights are ready sooner and the long part is the writing of the
  // toolpath.
  h.Find<QCheckBox>(QStringLiteral("chk_cuttercomp"))->setChecked(compensate);
  // Takes away the load message, so a test sees just the messages of the command it starts.
  h.TakeMessages();
}

// Looks a menu action up by its object name, so the tests do not depend on the wording of the
// menus.
QAction* Action(const Harness& h, const char* name) { return h.Find<QAction>(QLatin1String(name)); }

// Counts line feeds, so a last line without one would not be counted.
long long LinesOf(const QString& path) { return ReadAll(path).count('\n'); }

// Drops the file on the widget as a file manager would.
void Drop(QWidget* target, const QString& path) {
  // The events borrow this object and do not own it, so it has to live until both have been
  // delivered.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(path)});
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // A real drag enters the widget before it drops, and widgets commonly decide on entering whether
  // they accept; both events are sent in that order. sendEvent delivers at once, without the
  // queue.
  QCoreApplication::sendEvent(target, &enter);
  QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
  // Runs what the drop has put into the event queue, so that the caller can look at the outcome. A
  // job started by the drop may still be running after this and needs WaitForJob.
  QCoreApplication::processEvents();
}

}  // namespace

// Tests that must act in the middle of a job start it with Press, which returns while the job
// runs, and then use WaitForJob; those that need just the outcome use Click and read the messages
// next. Opened and saved files go into a temporary folder of each test.
class DesktopTest : public QObject {
  Q_OBJECT

 private slots:
  // While the job runs nothing that would change it can be touched, a
  // progress bar and Stop show in the status bar; Stop ends the job at
  // once, with every file as it was, and the status bar says so.
  void aJobDisablesTheControlsAndStopEndsItAtOnce() {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("part.nc"));
    Harness h;
    SetUpLongJob(h, dir, out);
    auto* stop = h.Find<QPushButton>(QStringLiteral("cmd_stop"));
    auto* bar = h.Find<QProgressBar>(QStringLiteral("sbar_progress"));
    QVERIFY(!stop->isVisible() && !bar->isVisible());
    // Press returns with the job under way, so the disabled controls can be looked at before any
    // waiting starts.
    h.Press("Command2");
    QVERIFY(h.window.CommandRunning());
    for (const char* name : {"Frame1", "Frame2", "Frame4"})
      QVERIFY(!h.Find<QWidget>(QLatin1String(name))->isEnabled());
    QVERIFY(!h.Field(kHorzCuts)->isEnabled());
    QVERIFY(!h.Find<QPushButton>(QStringLiteral("Command2"))->isEnabled());
    QVERIFY(!Action(h, "act_post_out")->isEnabled() && !Action(h, "act_open_picture")->isEnabled());
    // Quit stays open to the user while the commands that would change the job are shut.
    QVERIFY(Action(h, "act_quit")->isEnabled());
    QVERIFY(stop->isVisible() && stop->isEnabled() && bar->isVisible());

    // The callback runs again and again while waiting; this flag lets it act once and proves
    // afterwards that it acted at all.
    bool reported = false;
    QVERIFY(WaitForJob(h.window, [&] {
      // Waits until the bar's range runs to 1000, the point from which it shows a percentage or
      // the time left. Stop is pressed then, in the middle of the measured work and not before it
      // has begun.
      if (reported || bar->maximum() != 1000) return;
      reported = true;
      QVERIFY(bar->text().endsWith(QLatin1Char('%')) || bar->text().contains(QStringLiteral("left")));
      QElapsedTimer latency;
      latency.start();
      // The click asks the job to stop; the loop below runs events until it has, so the time
      // measured covers the whole way from the click to the end of the job.
      stop->click();
      while (h.window.CommandRunning()) QCoreApplication::processEvents();
      qInfo("stop latency during compensation: %lld ms", static_cast<long long>(latency.elapsed()));
      // Inside the lambda a failed check leaves just the lambda; the test is marked as failed but
      // goes on after WaitForJob.
      QVERIFY(latency.elapsed() < 1000);
    }));
    QVERIFY(reported);
    QCOMPARE(h.TakeMessages(), Messages{kStopped});
    QVERIFY(!QFile::exists(out));
    // The whole folder is listed, not just the output name, so a temporary file left under another
    // name would be found too.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("p.bmp")});
    QCOMPARE(h.window.Summary(), QStringLiteral("Stopped: every file is as it was"));
    // The label in the status bar may lag behind Summary, so it is given up to a second to catch
    // up.
    QTRY_COMPARE_WITH_TIMEOUT(h.StatusBarText(), h.window.Summary(), 1000);
    // Everything shut at the start must be open again after a stop, just as after a finished job.
    QVERIFY(h.Field(kHorzCuts)->isEnabled() && h.Find<QPushButton>(QStringLiteral("Command2"))->isEnabled());
    QVERIFY(!stop->isVisible() && !bar->isVisible());
  }

  // Escape stops a job too, and a stop during the writing of the toolpath
  // leaves the earlier files as they were.
  void escapeStopsAJobWhileItPosts() {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("part.nc"));
    Harness h;
    SetUpLongJob(h, dir, out, false);
    // Four times as many crossings as in the usual long job, 9,000,000 in place of 2,250,000, so
    // that the writing is still going on when Escape is pressed.
    h.SetField(kHorzCuts, QStringLiteral("3000"));
    h.SetField(kVertCuts, QStringLiteral("3000"));
    // Both outputs get a known earlier content. A stop that had already opened them for writing
    // would show as a changed or emptied file.
    for (const QString& path : {out, out + QStringLiteral(".cdl")}) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("earlier\r\n");
    }
    // Qt gives shortcuts to the active window, so it is made active before the key is sent.
    h.window.activateWindow();
    h.Press("Command2");
    QTest::qWait(100);  // into the writing
    // Had the job ended within the wait, the key would stop nothing and the checks below would
    // mean little.
    QVERIFY(h.window.CommandRunning());
    QElapsedTimer latency;
    latency.start();
    QTest::keyClick(h.window.client(), Qt::Key_Escape);
    QVERIFY(WaitForJob(h.window));
    qInfo("stop latency while posting: %lld ms", static_cast<long long>(latency.elapsed()));
    QCOMPARE(h.TakeMessages(), Messages{kStopped});
    QCOMPARE(ReadAll(out), QByteArray("earlier\r\n"));
    QCOMPARE(ReadAll(out + QStringLiteral(".cdl")), QByteArray("earlier\r\n"));
    // Three files: the picture and the two outputs, with no half-written one beside them.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3);
  }

  // The status bar ends each command with what it did, or why it did not,
  // until the next status text.
  void theStatusBarSaysWhatTheCommandDid() {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("sunset.nc"));
    Harness h;
    h.LoadPicture(WritePicture(dir, QStringLiteral("sunset.bmp"), 20, 15));
    // The summary gives the bare file name, not its path, and the size as width x height.
    QCOMPARE(h.window.Summary(), QStringLiteral("Loaded sunset.bmp, 20 x 15 pixels"));
    h.ChooseOutFile(out);
    h.Click("Command2");
    QCOMPARE(h.TakeMessages(), (Messages{kLoaded, kPosted}));
    const long long lines = LinesOf(out);
    // The grouping below needs at least four digits, so this guards it as well as the posting.
    QVERIFY(lines > 1000);
    QString grouped = QString::number(lines);
    // One comma three places from the end, so 12345 becomes 12,345. This is right for up to six
    // digits; a million lines or more would need a second comma.
    grouped.insert(grouped.size() - 3, QLatin1Char(','));
    QCOMPARE(h.window.Summary(),
             QStringLiteral("Posted %1 lines to sunset.nc and sunset.nc.cdl").arg(grouped));
    QTRY_COMPARE_WITH_TIMEOUT(h.StatusBarText(), h.window.Summary(), 1000);
    h.Click("Command3");
    QCOMPARE(h.window.Summary(), QStringLiteral("Previewed the heightmap of 50 x 50 cuts"));
    h.SetField(kHorzCuts, QStringLiteral("5"));
    h.Click("Command3");
    // A refused command ends with the text of its box as the summary, in place of the one from the
    // preview before.
    QCOMPARE(h.window.Summary(), QStringLiteral("The number of cuts must be 10 or more"));
    // A new status text takes the place of the summary, which is empty from then on.
    h.window.SetStatusText("X: 1");
    QVERIFY(h.window.Summary().isEmpty());
  }

  // While "posting complete" waits the files are written: the status bar
  // says so, with no progress or Stop behind the box.
  void postingCompleteLeavesNothingToStop() {
    QTemporaryDir dir;
    Harness h;
    h.LoadPicture(WritePicture(dir, QStringLiteral("p.bmp"), 20, 15));
    h.ChooseOutFile(dir.filePath(QStringLiteral("p.nc")));
    // Both start as true, so the test fails if the posting box is never shown and the callback has
    // nothing to record.
    bool stop_shown = true, progress_shown = true;
    QString status;
    // Called while the box is up, the one moment at which the state behind it can be seen; after
    // Click returns it would be too late.
    h.messages.on_show = [&](const Message& message) {
      if (message.text != kPosted) return;
      // isHidden asks about the widget itself, while isVisible would also be false if a parent
      // were hidden.
      stop_shown = !h.Find<QPushButton>(QStringLiteral("cmd_stop"))->isHidden();
      progress_shown = !h.Find<QProgressBar>(QStringLiteral("sbar_progress"))->isHidden();
      status = h.StatusBarText();
    };
    h.Click("Command2");
    QCOMPARE(h.TakeMessages(), (Messages{kLoaded, kPosted}));
    QVERIFY(!stop_shown && !progress_shown);
    // While the box waits the status bar repeats its text; the "Posted ..." summary is there once
    // the command has ended.
    QCOMPARE(status, QStringLiteral("posting complete"));
    QVERIFY(h.window.Summary().startsWith(QStringLiteral("Posted ")));
  }

  // The commands take the picture as it was loaded; once its file has
  // changed, their summary says so until it is loaded again. Another
  // picture chosen but not loaded, or the file gone, is no change of it.
  void aPictureChangedSinceItWasLoadedIsSaidSo() {
    QTemporaryDir dir;
    Harness h;
    const QString picture = WritePicture(dir, QStringLiteral("sunset.bmp"), 20, 15);
    h.LoadPicture(picture);
    h.Click("Command3");
    QCOMPARE(h.window.Summary(), QStringLiteral("Previewed the heightmap of 50 x 50 cuts"));
    WritePicture(dir, QStringLiteral("sunset.bmp"), 21, 15);  // saved again from an editor
    h.Click("Command3");
    // The note goes in front of the usual summary and does not replace it: the command still ran,
    // on the pixels loaded before the file changed.
    QCOMPARE(h.window.Summary(), QStringLiteral("sunset.bmp has changed since it was loaded: Load image and "
                                                "Matrix takes the new one. Previewed the heightmap of 50 x 50 "
                                                "cuts"));
    h.ChooseOutFile(dir.filePath(QStringLiteral("sunset.nc")));
    h.Click("Command2");
    // Just the start is compared, because the line count of the posting follows it.
    QVERIFY(h.window.Summary().startsWith(QStringLiteral("sunset.bmp has changed since it was loaded")));
    // Loading again takes in the new file, after which the note is gone.
    h.LoadPicture(picture);
    h.TakeMessages();
    h.Click("Command3");
    QCOMPARE(h.window.Summary(), QStringLiteral("Previewed the heightmap of 50 x 50 cuts"));

    // The name in the label now differs from the loaded picture. The check has to follow the file
    // that was loaded, not the one chosen last.
    h.dialog.answers.push_back(WritePicture(dir, QStringLiteral("other.bmp"), 9, 9).toStdString());
    h.Click("cmd_browseimage");  // chosen, not loaded
    h.Click("Command3");
    QCOMPARE(h.window.Summary(), QStringLiteral("Previewed the heightmap of 50 x 50 cuts"));
    // A file that is gone gives no note either: the loaded pixels are still in use and there is no
    // newer version to offer.
    QVERIFY(QFile::remove(picture));
    h.Click("Command3");
    QCOMPARE(h.window.Summary(), QStringLiteral("Previewed the heightmap of 50 x 50 cuts"));
  }

  // What needs no heights is refused before the long work begins.
  void postOutRefusesAtOnceWhatNeedsNoHeights_data() {
    // The field column is an int, and QFETCH needs the same type as the column, hence int{...}
    // around the constants; -1 means that no field is at fault.
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("choose_file");
    QTest::addColumn<QString>("message");
    QTest::newRow("no file") << -1 << QString() << false << "No file selected";
    QTest::newRow("bottom") << int{kZBottom} << "1" << true
                            << "The bottom depth must be less than the top of stock";
    QTest::newRow("clearance") << int{kZClearance} << "-1" << true
                               << "the clearance on Z must be more than the top of stock";
    // The limits are strict: 0 is refused for the dip here, as a negative rise is in the next row.
    QTest::newRow("max dip") << int{kMaxDip} << "0" << true
                             << "the maximum dip must be more than zero. it can be set to a large number to "
                                "nullify max dip";
    QTest::newRow("max rise")
        << int{kMaxRise} << "-2" << true
        << "the maximum rise must be more than zero. it can be set to a large number to "
           "nullify max rise";
  }
  void postOutRefusesAtOnceWhatNeedsNoHeights() {
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(bool, choose_file);
    QFETCH(QString, message);
    QTemporaryDir dir;
    Harness h;
    // Sets up the long job for every row. If a refusal came after the heights were worked out, the
    // job would still be running when it is checked below.
    SetUpLongJob(h, dir, dir.filePath(QStringLiteral("part.nc")));
    // The long job has an output file chosen already, so the row without one uses a second window,
    // given the same picture and settings but no file.
    if (!choose_file) {
      Harness fresh;
      fresh.LoadPicture(dir.filePath(QStringLiteral("p.bmp")));
      fresh.SetField(kHorzCuts, QStringLiteral("1500"));
      fresh.SetField(kVertCuts, QStringLiteral("1500"));
      fresh.Find<QCheckBox>(QStringLiteral("chk_cuttercomp"))->setChecked(true);
      fresh.TakeMessages();
      fresh.Press("Command2");
      QVERIFY(!fresh.window.CommandRunning());
      QCOMPARE(fresh.TakeMessages(), Messages{message.toStdString()});
      return;
    }
    h.SetField(field, text);
    h.Press("Command2");
    // Checked right after Press with no waiting, so it holds only if the refusal comes before the
    // job starts.
    QVERIFY(!h.window.CommandRunning());  // refused there and then
    QCOMPARE(h.TakeMessages(), Messages{message.toStdString()});
    QCOMPARE(h.window.Summary(), message);
    // The refused field gets the focus so that it can be corrected at once. This is checked just
    // when some widget has the focus, which needs an active window.
    if (field >= 0 && QApplication::focusWidget()) QCOMPARE(QApplication::focusWidget(), h.Field(field));
    QVERIFY(QDir(dir.path()).entryList(QDir::Files) == QStringList{QStringLiteral("p.bmp")});
  }

  // Never the picture: the dialog offers NAME.nc, a name without an
  // extension gets .nc, and the picture itself is refused.
  void theToolpathNeverReplacesThePicture() {
    QTemporaryDir dir;
    // Two extensions in a row: the name offered for the toolpath replaces the last one and keeps
    // the rest, giving photo.JPG.nc.
    const QString picture = WritePicture(dir, QStringLiteral("photo.JPG.bmp"), 20, 20);
    const QByteArray bytes = ReadAll(picture);
    Harness h;
    h.LoadPicture(picture);
    h.TakeMessages();
    // Choosing the picture itself is refused as soon as the dialog closes, before any command
    // could write.
    h.ChooseOutFile(picture);
    QCOMPARE(h.dialog.shown.back().starting_name, dir.filePath(QStringLiteral("photo.JPG.nc")).toStdString());
    QCOMPARE(h.TakeMessages(),
             Messages{"The toolpath and its line file cannot be written over the picture \"" +
                      picture.toStdString() + "\"; choose another name for the toolpath."});
    QVERIFY(h.LabelText(QStringLiteral("lbl_outfile")).isEmpty());
    // The refused name was not kept, so posting behaves as if no file had been chosen.
    h.Click("Command2");
    QCOMPARE(h.TakeMessages(), Messages{"No file selected"});
    // The picture is compared byte for byte with what it was before the choice.
    QCOMPARE(ReadAll(picture), bytes);

    h.ChooseOutFile(dir.filePath(QStringLiteral("part")));
    QCOMPARE(h.LabelText(QStringLiteral("lbl_outfile")), dir.filePath(QStringLiteral("part.nc")));
    // An extension that is already there is kept: .nc is added to a bare name such as "part", not
    // to "part.tap".
    h.ChooseOutFile(dir.filePath(QStringLiteral("part.tap")));
    QCOMPARE(h.LabelText(QStringLiteral("lbl_outfile")), dir.filePath(QStringLiteral("part.tap")));
    QVERIFY(h.messages.shown.empty());
  }

  // A text the reading rule stops short in is marked, and its tooltip says
  // what it is read as; the reading itself is unchanged.
  void fieldsSayHowTheyAreRead_data() {
    // Reading stops at the first character that does not fit: "2,5" gives 2 and "1/8" gives 1, not
    // 0.125. "&H10" is read whole as a hexadecimal number, so it carries no mark.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reading");  // empty: read whole, no mark
    QTest::newRow("decimal comma") << "2,5"
                                   << "read as 2";
    QTest::newRow("fraction") << "1/8"
                              << "read as 1";
    QTest::newRow("unit") << "2mm"
                          << "read as 2";
    QTest::newRow("empty") << ""
                           << "read as 0";
    QTest::newRow("point") << "2.5"
                           << "";
    QTest::newRow("hex") << "&H10"
                         << "";
  }
  void fieldsSayHowTheyAreRead() {
    QFETCH(QString, text);
    QFETCH(QString, reading);
    Harness h;
    QLineEdit* field = h.Field(kPartWidth);
    // Taken before the text is set, as the colour of an unmarked field under whatever palette is
    // in use.
    const QColor plain = field->palette().color(QPalette::Base);
    h.SetField(kPartWidth, text);
    QCOMPARE(field->property("misread").toBool(), !reading.isEmpty());
    // Two conditions compared with each other: the colour must change when a reading is expected
    // and must not when there is none.
    QCOMPARE(field->palette().color(QPalette::Base) != plain, !reading.isEmpty());
    if (reading.isEmpty())
      QCOMPARE(field->toolTip(), Q(FieldTooltip(kPartWidth)));
    else
      QVERIFY2(field->toolTip().startsWith(reading + QLatin1Char('\n')), qPrintable(field->toolTip()));
    // The mark is just a display; the text handed to the job is what was typed, to the letter.
    QCOMPARE(h.window.BoundText(kPartWidth), text.toStdString());
  }

  void aDroppedNinthCharacterIsMarked() {
    Harness h;
    QLineEdit* field = h.Field(kFeedRate);
    // Emptied first, so the nine keys below are the whole text.
    h.SetField(kFeedRate, QString());
    // Typed key by key because the limit of eight characters applies to typing; the ninth key is
    // dropped, and the mark tells the user that the number is not the one meant.
    QTest::keyClicks(field, QStringLiteral("123456789"));
    QCOMPARE(field->text(), QStringLiteral("12345678"));
    QVERIFY(field->property("misread").toBool());
    QVERIFY(field->toolTip().contains(QStringLiteral("dropped: read as 12345678")));
    // Any edit that leaves nothing dropped takes the mark away again.
    QTest::keyClick(field, Qt::Key_Backspace);
    QVERIFY(!field->property("misread").toBool());
  }

  void everyFieldAndBoxHasItsTooltip() {
    Harness h;
    // Driven by the field table, so a new entry is covered without a change here, provided a
    // control with its object name exists.
    for (const FieldEntry& entry : kFieldTable) {
      auto* control = h.Find<QWidget>(Q(entry.object_name));
      QVERIFY2(control, entry.object_name.data());
      QCOMPARE(control->toolTip(), Q(entry.tooltip));
    }
    // The caption beside a field is found by the field's index and carries the same tooltip.
    for (int i = 0; i < kFieldCount; ++i)
      QCOMPARE(h.Find<QLabel>(QStringLiteral("Label6_%1").arg(i))->toolTip(), Q(FieldTooltip(i)));
  }

  // The sizes shown are those of the loaded picture or none.
  void theSizeLabelsNeverShowAnotherPicturesSize() {
    QTemporaryDir dir;
    Harness h;
    h.LoadPicture(WritePicture(dir, QStringLiteral("a.bmp"), 12, 9));
    QCOMPARE(h.LabelText(QStringLiteral("lbl_width_0")), QStringLiteral("12"));
    QCOMPARE(h.LabelText(QStringLiteral("lbl_width_1")), QStringLiteral("9"));
    QVERIFY(!h.Find<QLabel>(QStringLiteral("lbl_picname"))->font().italic());
    const QString second = WritePicture(dir, QStringLiteral("b.bmp"), 5, 5);
    h.dialog.answers.push_back(second.toStdString());
    h.Click("cmd_browseimage");  // chosen, not loaded
    QCOMPARE(h.LabelText(QStringLiteral("lbl_picname")), second);
    // Choosing another picture empties the sizes at once, since 12 x 9 would belong to a picture
    // the label no longer names.
    QVERIFY(h.LabelText(QStringLiteral("lbl_width_0")).isEmpty());
    // Italics and the tooltip mark a name that is chosen but not loaded.
    QVERIFY(h.Find<QLabel>(QStringLiteral("lbl_picname"))->font().italic());
    QVERIFY(
        h.Find<QLabel>(QStringLiteral("lbl_picname"))->toolTip().startsWith(QStringLiteral("Not loaded")));

    // A good load in between fills the labels with 7 and 3; without it they would already be empty
    // and the failed load would prove nothing.
    h.LoadPicture(WritePicture(dir, QStringLiteral("c.bmp"), 7, 3));
    QFile broken(dir.filePath(QStringLiteral("broken.bmp")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // Starts with the two letters of a bitmap's signature but has no valid header after them, so
    // it fails in the decoding.
    broken.write("BM not a picture");
    broken.close();
    h.TakeMessages();
    h.LoadPicture(broken.fileName());
    // The box keeps its short text, while the summary adds the file and the reason.
    QCOMPARE(h.TakeMessages(), Messages{"ERROR! Problem Loading image!"});
    // The status bar says why.
    QVERIFY2(h.window.Summary().startsWith(
                 QStringLiteral("ERROR! Problem Loading image! Cannot load picture \"%1\": ")
                     .arg(broken.fileName())),
             qPrintable(h.window.Summary()));
    QVERIFY(h.LabelText(QStringLiteral("lbl_width_0")).isEmpty());
    QVERIFY(h.LabelText(QStringLiteral("lbl_width_1")).isEmpty());
  }

  void theMenusCarryTheStandardShortcutsAndMnemonics() {
    Harness h;
    // The standard keys are looked up, not spelled out, because they differ between platforms.
    // Where there is no standard key for Save As, Ctrl+Shift+S is expected.
    const std::pair<const char*, QKeySequence> shortcuts[] = {
        {"act_open_picture", QKeySequence(QKeySequence::Open)},
        {"act_save_job", QKeySequence(QKeySequence::Save)},
        {"act_save_job_as", QKeySequence(QKeySequence::SaveAs).isEmpty()
                                ? QKeySequence(QStringLiteral("Ctrl+Shift+S"))
                                : QKeySequence(QKeySequence::SaveAs)},
        {"act_quit", QKeySequence(QKeySequence::Quit)},
        {"act_shortcuts", QKeySequence(QKeySequence::HelpContents)},
        {"act_post_out", QKeySequence(Qt::Key_F5)},
        {"act_stock_view", QKeySequence(QStringLiteral("Ctrl+3"))}};
    for (auto [name, keys] : shortcuts) {
      QVERIFY2(Action(h, name), name);
      // trigger() elsewhere in these tests goes past the keyboard, so the keys themselves are
      // compared here.
      QCOMPARE(Action(h, name)->shortcut(), keys);
    }
    QStringList titles;
    for (QAction* menu : h.window.menu_bar()->actions()) titles << menu->text();
    // The "&" marks the letter that opens the menu together with Alt; each of the four letters
    // differs from the others.
    QCOMPARE(titles, (QStringList{"&File", "&Machine", "&View", "&Help"}));
    QVERIFY(Action(h, "act_output_settings")->isEnabled());
    QVERIFY(h.Find<QLabel>(QStringLiteral("sbar_settings")));
    // The text is written in the platform's own style, so the expected part is made with
    // NativeText as well.
    QVERIFY(h.window.ShortcutsText().contains(
        QKeySequence(QKeySequence::Open).toString(QKeySequence::NativeText)));
    QVERIFY(h.window.ShortcutsText().contains(
        QKeySequence(QKeySequence::Close).toString(QKeySequence::NativeText) + QStringLiteral("\tClose")));
    Action(h, "act_shortcuts")->trigger();
    // The box opens without blocking trigger(), so the test waits for it to appear as a child of
    // the window.
    QTRY_VERIFY(h.window.findChild<QMessageBox*>(QStringLiteral("shortcuts")));
    auto* box = h.window.findChild<QMessageBox*>(QStringLiteral("shortcuts"));
    QVERIFY(box->text().contains(QStringLiteral(">Stop the running job</td>")));
    // Closed by hand, as nothing else would end it before the next box is opened.
    box->accept();
    const QString about = MainWindow::AboutText();
    QVERIFY(about.contains(QStringLiteral("Tessary " TESSARY_VERSION)));
    // qVersion() is the Qt library in use at run time, which may differ from the one compiled
    // against.
    QVERIFY(about.contains(QLatin1String(qVersion())));
    QVERIFY(about.contains(QStringLiteral("Licence")));
    Action(h, "act_about")->trigger();
    QTRY_VERIFY(h.window.findChild<QMessageBox*>(QStringLiteral("about")));
    h.window.findChild<QMessageBox*>(QStringLiteral("about"))->accept();
  }

  // Open Picture chooses and loads in one step; the pictures and jobs
  // opened are remembered for the next run, newest first, ten at most.
  void openPictureLoadsAndIsRemembered() {
    QTemporaryDir dir;
    QStringList pictures;
    // Eleven pictures, one more than the list keeps. Each comes in a new Harness, which plays a
    // new run of the program, so the list has to outlive the window.
    for (int k = 0; k < 11; ++k) {
      Harness h;
      // Put in front, so the test's own list is newest first too; the width of 10 + k tells the
      // pictures apart once loaded.
      pictures.prepend(WritePicture(dir, QStringLiteral("p%1.bmp").arg(k), 10 + k, 10));
      h.dialog.answers.push_back(pictures.front().toStdString());
      Action(h, "act_open_picture")->trigger();
      QCOMPARE(h.TakeMessages(), Messages{kLoaded});
      QCOMPARE(h.window.State().ImageWidth, 10 + k);
    }
    Harness later;
    // The oldest of the eleven, p0.bmp, has dropped out.
    QCOMPARE(later.window.RecentPictures(), pictures.mid(0, 10));
    QMenu* recent = later.Find<QMenu>(QStringLiteral("menu_recent_pictures"));
    QCOMPARE(recent->actions().size(), 10);
    // With p10 at the front, index 3 is p7.bmp. Opening it loads it in one step and moves it to
    // the front.
    recent->actions().at(3)->trigger();
    QCOMPARE(later.TakeMessages(), Messages{kLoaded});
    QCOMPARE(later.LabelText(QStringLiteral("lbl_picname")), pictures.at(3));
    QCOMPARE(later.window.RecentPictures().front(), pictures.at(3));
    // Shut while a job runs, open again once it has ended.
    later.Press("Command3");
    QVERIFY(later.window.CommandRunning());
    // A menu can be shut through itself or through its entry in the parent menu, and either will
    // do; after the job both must be open.
    QVERIFY(!recent->menuAction()->isEnabled() || !recent->isEnabled());
    QVERIFY(WaitForJob(later.window));
    later.TakeMessages();
    QVERIFY(recent->isEnabled() && recent->menuAction()->isEnabled());
    // The list of jobs is open just when it has something in it, so a finished job must not open
    // an empty one.
    QVERIFY(later.Find<QMenu>(QStringLiteral("menu_recent_jobs"))->isEnabled() ==
            !later.window.RecentJobs().isEmpty());
  }

  // A picture larger than the screen is fitted into the room beside the
  // window, not into the whole screen and then pushed off its edge.
  void thePictureWindowOpensBesideTheMainWindow() {
    QTemporaryDir dir;
    const QString small = WritePicture(dir, QStringLiteral("small.png"), 40, 30),
                  large = WritePicture(dir, QStringLiteral("large.png"), 2400, 1500);
    // One picture that fits with ease and one of 2400 x 1500 that has to be scaled, each in a new
    // window so the place of the first does not carry over.
    for (const QString& picture : {small, large}) {
      Harness h;
      h.LoadPicture(picture);
      const QWidget& window = *h.window.picture_window();
      // frameGeometry includes the title bar and borders, which could overlap even where the
      // contents do not.
      const QRect main = h.window.frameGeometry(), shown = window.frameGeometry();
      QVERIFY(!main.intersects(shown));
      QCOMPARE(shown.top(), main.top());
      // availableGeometry leaves out panels and docks, so the picture window must not lie under
      // those either.
      QVERIFY(window.screen()->availableGeometry().contains(shown));
    }
  }

  void enterClicksTheFocusedButton() {
    Harness h;
    h.window.picture_window()->hide();
    auto* button = h.Find<QPushButton>(QStringLiteral("Command4"));
    // Outside a dialog a Qt push button answers to Space but not to Return, so this needs handling
    // of its own. Return and the keypad's Enter are different key codes, and both are tried.
    QTest::keyClick(button, Qt::Key_Return);
    QVERIFY(h.window.picture_window()->isVisible());
    h.window.picture_window()->hide();
    QTest::keyClick(button, Qt::Key_Enter);
    QVERIFY(h.window.picture_window()->isVisible());
  }

  // Saved, opened in a new window and run by the batch front end, a job
  // file gives the same job and the same bytes.
  void aJobFileKeepsTheWholeJob() {
    QTemporaryDir dir;
    const QString picture = WritePicture(dir, QStringLiteral("photo.bmp"), 31, 27);
    Harness first;
    // Jobs are asked for through a dialog of their own, so the answers queued here do not mix with
    // those for pictures and toolpaths.
    ScriptedDialog jobs;
    first.window.SetJobDialog(&jobs);
    first.LoadPicture(picture);
    first.ChooseOutFile(dir.filePath(QStringLiteral("window.nc")));
    first.SetField(kHorzCuts, QStringLiteral("23"));
    // A text that is read just in part, as 2. The job file must keep what was typed and not the
    // number, or the second window would show "2".
    first.SetField(kMaxDip, QStringLiteral("2,5"));
    first.Box("chk_dir", kCutRight)->setChecked(true);
    first.Box("chk_filter", kTopBottomAmp)->setChecked(true);
    first.Find<QCheckBox>(QStringLiteral("chk_cuttercomp"))->setChecked(true);
    // Answered without an extension; the file must still be written as photo.tessary.
    jobs.answers.push_back(dir.filePath(QStringLiteral("photo")).toStdString());
    Action(first, "act_save_job_as")->trigger();
    // The name offered comes from the picture, with .tessary in place of its extension.
    QCOMPARE(jobs.shown.back().starting_name, dir.filePath(QStringLiteral("photo.tessary")).toStdString());
    const QString job = dir.filePath(QStringLiteral("photo.tessary"));
    QVERIFY(QFile::exists(job));
    QCOMPARE(first.window.JobPath(), job.toStdString());
    // Posts window.nc, the reference for the batch run at the end.
    first.Click("Command2");
    first.TakeMessages();

    Harness second;
    // The second window gets nothing but the job file, so whatever it shows must have come from
    // there.
    QVERIFY(second.window.OpenJob(job.toStdString()));
    QCOMPARE(second.TakeMessages(), Messages{kLoaded});
    QCOMPARE(second.window.State().ImageWidth, 31);
    QCOMPARE(second.LabelText(QStringLiteral("lbl_width_0")), QStringLiteral("31"));
    QCOMPARE(second.Field(kMaxDip)->text(), QStringLiteral("2,5"));
    // The direction ticked by hand and the one ticked by default both have to come back.
    QVERIFY(second.Box("chk_dir", kCutRight)->isChecked() && second.Box("chk_dir", kCutUp)->isChecked());
    QCOMPARE(second.LabelText(QStringLiteral("lbl_outfile")), dir.filePath(QStringLiteral("window.nc")));
    QCOMPARE(second.window.RecentJobs().front(), job);

    const QString batch_nc = dir.filePath(QStringLiteral("batch.nc"));
    QProcess batch;
    // --out takes the place of the output name in the job; without it the batch run would write
    // over window.nc, the file it is compared with.
    batch.start(QStringLiteral(TESSARY_BATCH), {"--job", job, "--out", batch_nc});
    QVERIFY(batch.waitForFinished(120000));
    QCOMPARE(batch.exitCode(), 0);
    QCOMPARE(ReadAll(batch_nc), ReadAll(dir.filePath(QStringLiteral("window.nc"))));
    QCOMPARE(ReadAll(batch_nc + ".cdl"), ReadAll(dir.filePath(QStringLiteral("window.nc.cdl"))));
  }

  void aJobFileThatCannotBeReadChangesNothing() {
    QTemporaryDir dir;
    const QString job = dir.filePath(QStringLiteral("bad.tessary"));
    QFile file(job);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[tessary-job]\nversion = 1\n[fields]\nhorz-cuts = 99\nmax-dip = \\q\n");
    file.close();
    Harness h;
    QVERIFY(!h.window.OpenJob(job.toStdString()));
    QCOMPARE(h.TakeMessages(),
             Messages{"The job file \"" + job.toStdString() +
                      "\" cannot be opened: line 5, entry \"max-dip\": a backslash starts no "
                      "known escape. Nothing was changed."});
    // Still the default 50, so the file is read to the end and judged before the first field is
    // touched.
    QCOMPARE(h.Field(kHorzCuts)->text(), QStringLiteral("50"));
    QVERIFY(h.window.JobPath().empty());

    // A job whose picture has gone: the fields are filled all the same.
    FieldValues gone;
    gone.pic_name = dir.filePath(QStringLiteral("gone.jpg")).toStdString();
    gone.bound[kHorzCuts] = "77";
    // The bad text is cut away first, so that nothing of it is left after the new one.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString(JobFileText(gone)));
    file.close();
    // A missing picture does not make the opening fail: OpenJob returns true and the fields are
    // taken over, with a box to say what is left to do.
    QVERIFY(h.window.OpenJob(job.toStdString()));
    QCOMPARE(h.TakeMessages(),
             Messages{"The picture \"" + gone.pic_name + "\" of the job file \"" + job.toStdString() +
                      "\" is not there. The fields are filled from the job; choose the "
                      "picture with \"...\"."});
    QCOMPARE(h.Field(kHorzCuts)->text(), QStringLiteral("77"));
  }

  // A job copied with its picture to another folder or machine finds the
  // picture beside it, and posts beside it where the toolpath's folder is
  // not there: a box says so before the picture loads.
  void aJobCopiedWithItsFilesFindsThemBesideIt() {
    QTemporaryDir dir;
    const QString picture = WritePicture(dir, QStringLiteral("p.bmp"), 12, 10);
    FieldValues saved;
    // The process id in the folder's name makes it one that should not exist on the machine
    // running the test. The last part, p.bmp, is what is looked for beside the job.
    saved.pic_name = "/gone-" + std::to_string(::getpid()) + "/p.bmp";
    saved.out_file = "/gone-" + std::to_string(::getpid()) + "/p.nc";
    const std::string job = dir.filePath(QStringLiteral("copied.tessary")).toStdString();
    FileOutput output;
    QVERIFY(!WriteJobFile(output, job, saved));
    Harness h;
    QVERIFY(h.window.OpenJob(job));
    const std::string nc = dir.filePath(QStringLiteral("p.nc")).toStdString();
    // One box tells of both replacements, and it comes before the load message, so the user knows
    // which picture is meant before it is loaded.
    QCOMPARE(
        h.TakeMessages(),
        (Messages{"The job's picture \"" + saved.pic_name +
                      "\" is not there; it is taken from beside the job "
                      "file: \"" +
                      picture.toStdString() + "\". The folder of the job's toolpath \"" + saved.out_file +
                      "\" is not there; the toolpath is written beside the job file: \"" + nc + "\".",
                  kLoaded}));
    QCOMPARE(h.window.PicName(), picture.toStdString());
    // The toolpath does not exist yet in either place; it is the missing folder that moves it
    // beside the job, not a missing file.
    QCOMPARE(h.window.OutFile(), nc);
    QCOMPARE(h.window.State().ImageWidth, 12);
  }

  // Closing the window, or opening another job, while the job file in use
  // differs from the window asks first: Cancel keeps everything as it is,
  // Save writes the job before going on, Discard goes on. Without a job
  // file, or with one as it was opened or saved, nothing is asked.
  void changesToAJobAreNotLostUnasked() {
    using Answer = MainWindow::ChangedJobAnswer;
    QTemporaryDir dir;
    const QString picture = WritePicture(dir, QStringLiteral("p.bmp"), 12, 10);
    const QString job = dir.filePath(QStringLiteral("a.tessary"));
    const QString other = dir.filePath(QStringLiteral("b.tessary"));
    std::vector<QString> asked;
    std::deque<Answer> answers;
    // Stands in for the question box: it records the question and uses up the next answer. An
    // answer has to be queued before each step that asks, since the front of an empty queue must
    // not be read.
    auto ask = [&](const QString& question) {
      asked.push_back(question);
      const Answer answer = answers.front();
      answers.pop_front();
      return answer;
    };
    {
      // First window: no job file is in use, so even a changed field counts as no change and
      // closing asks nothing. It then saves b.tessary with a feed rate of 20, which the third
      // window opens.
      Harness h;
      h.window.SetChangedJobQuestion(ask);
      h.LoadPicture(picture);
      h.SetField(kFeedRate, QStringLiteral("20"));
      QVERIFY(!h.window.JobChanged());
      QVERIFY(h.window.close());
      QVERIFY(h.window.SaveJob(other.toStdString()));
    }
    QVERIFY(asked.empty());
    {
      // Second window: the job is saved first and then changed, so the file and the window differ.
      Harness h;
      h.window.SetChangedJobQuestion(ask);
      h.LoadPicture(picture);
      QVERIFY(h.window.SaveJob(job.toStdString()));
      QVERIFY(!h.window.JobChanged());
      h.SetField(kFeedRate, QStringLiteral("25"));
      QVERIFY(h.window.JobChanged());
      answers = {Answer::kCancel};
      // close() returns false when the window stays open, which is how a cancelled close shows.
      QVERIFY(!h.window.close());
      QCOMPARE(h.Field(kFeedRate)->text(), QStringLiteral("25"));
      // Cancel must not save on the side; the file still has the rate from before.
      QVERIFY(!ReadAll(job).contains("feed-rate = 25"));
      answers = {Answer::kSave};
      QVERIFY(h.window.close());
      // Save writes the new rate to a.tessary before the window goes.
      QVERIFY(ReadAll(job).contains("feed-rate = 25"));
    }
    // Two so far, one for the cancelled close and one for the saved one; the question names the
    // file without its folder.
    QCOMPARE(asked.size(), 2u);
    QCOMPARE(asked.back(),
             QStringLiteral("The job a.tessary has changes that are not saved. Save them before closing?"));
    {
      // Third window: the same question on the way to another job, with a ticked box as the change
      // this time, so boxes count as well as fields.
      Harness h;
      h.window.SetChangedJobQuestion(ask);
      QVERIFY(h.window.OpenJob(job.toStdString()));
      h.TakeMessages();
      QVERIFY(!h.window.JobChanged());  // the picture loaded with it changes nothing
      h.Box("chk_dir", kCutLeft)->setChecked(true);
      answers = {Answer::kCancel};
      QVERIFY(!h.window.OpenJob(other.toStdString()));
      // After Cancel both the job in use and the unsaved tick are still there.
      QCOMPARE(h.window.JobPath(), job.toStdString());
      QVERIFY(h.Box("chk_dir", kCutLeft)->isChecked());
      answers = {Answer::kDiscard};
      QVERIFY(h.window.OpenJob(other.toStdString()));
      h.TakeMessages();
      // The 20 comes from b.tessary, where a.tessary has 25, so the other job really was opened.
      QCOMPARE(h.Field(kFeedRate)->text(), QStringLiteral("20"));
      QVERIFY(!h.window.JobChanged());
      // Discard means that the change is dropped: a.tessary was not written on the way.
      QVERIFY(!ReadAll(job).contains("cut-left = yes"));
    }
    // The third window added two, and opening b.tessary asked no more than once.
    QCOMPARE(asked.size(), 4u);
    QCOMPARE(asked.back(),
             QStringLiteral("The job a.tessary has changes that are not saved. Save them before "
                            "opening another job?"));
  }

  // A picture dropped on any window is loaded, a job file opened, and
  // anything else refused.
  void dropsOpenPicturesAndJobs() {
    QTemporaryDir dir;
    Harness h;
    // The extension is in capitals, so the kind of a dropped file has to be told without regard to
    // case.
    const QString picture = WritePicture(dir, QStringLiteral("Dropped.BMP"), 14, 11);
    Drop(&h.window, picture);
    QCOMPARE(h.TakeMessages(), Messages{kLoaded});
    QCOMPARE(h.window.State().ImageWidth, 14);

    // The picture window takes drops as well and hands them to the same job; the width of each
    // picture shows which one was loaded.
    Drop(h.window.picture_window(), WritePicture(dir, QStringLiteral("other.png"), 6, 4));
    QCOMPARE(h.TakeMessages(), Messages{kLoaded});
    QCOMPARE(h.window.State().ImageWidth, 6);

    FieldValues saved;
    saved.bound[kVertCuts] = "64";
    saved.pic_name = picture.toStdString();
    const QString job = dir.filePath(QStringLiteral("drop.tessary"));
    FileOutput output;
    QVERIFY(!WriteJobFile(output, job.toStdString(), saved));
    Drop(&h.window, job);
    QCOMPARE(h.TakeMessages(), Messages{kLoaded});
    QCOMPARE(h.Field(kVertCuts)->text(), QStringLiteral("64"));
    // Back to 14 from 6: the picture named in the job was loaded, not just the fields filled.
    QCOMPARE(h.window.State().ImageWidth, 14);

    // The preview window does not exist until a preview has been made, and it is the next drop
    // target.
    h.Click("Command3");
    Drop(h.window.preview_window(), WritePicture(dir, QStringLiteral("third.jpeg"), 9, 8));
    QCOMPARE(h.TakeMessages(), Messages{kLoaded});
    QCOMPARE(h.window.State().ImageWidth, 9);

    // A G-code file is checked against the relief, as File > Check G-code
    // File… checks it: on the 3D view as well, which then shows its stock.
    const QString nc = dir.filePath(QStringLiteral("posted.NGC"));
    // The file to check is posted by the program itself, so it belongs to the picture loaded now.
    h.ChooseOutFile(nc);
    h.Click("Command2");
    h.TakeMessages();
    Drop(&h.window, nc);
    // The check runs as a job of its own, so the result is there only after waiting, unlike that
    // of a dropped picture.
    QVERIFY(WaitForJob(h.window));
    QCOMPARE(h.TakeMessages(), Messages{});
    QCOMPARE(h.window.Summary(), QStringLiteral("Checked posted.NGC against the relief"));
    // The result of the check is kept, and the 3D view opened next can show it.
    QVERIFY(h.window.LastSimulation());
    Action(h, "act_stock_view")->trigger();
    QTRY_VERIFY(h.window.stock_view_window() && h.window.stock_view_window()->isVisible());
    auto* view_report = h.window.stock_view_window()->findChild<QLabel*>(QStringLiteral("lbl_report"));
    // Posting again replaces the checked file in the view. Once "File checked: " is gone from the
    // report, its return below can come from nothing but the second drop.
    h.Click("Command2");  // the view follows the post
    h.TakeMessages();
    QTRY_VERIFY(!view_report->text().contains(QLatin1String("File checked: ")));
    Drop(h.window.stock_view_window(), nc);
    QVERIFY(WaitForJob(h.window));
    QTRY_VERIFY(view_report->text().contains(QLatin1String("File checked: ")));

    // A phone's HEIC photo is named as such, and the picture loaded stays.
    const QString heic = dir.filePath(QStringLiteral("IMG_0001.HEIC"));
    Drop(&h.window, heic);
    QCOMPARE(h.TakeMessages(),
             Messages{"\"" + heic.toStdString() +
                      "\" is a HEIC or AVIF picture (as phones save them), which no image plugin "
                      "here reads: save it as JPEG or PNG first."});
    // A refused drop leaves the loaded picture as it was, here the one 9 pixels wide.
    QCOMPARE(h.window.State().ImageWidth, 9);

    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    Drop(&h.window, notes);
    // The box lists the extensions of all three kinds that are taken, so a newly accepted
    // extension has to be added to this text as well.
    QCOMPARE(h.TakeMessages(),
             Messages{"\"" + notes.toStdString() +
                      "\" is not a picture (.jpg, .jpeg, .bmp, .png, .gif, .tif, .tiff, .webp), a job file "
                      "(.tessary) or a G-code file to check (.nc, .ngc, .gcode, .gc, .tap, .cnc), so it "
                      "cannot be opened here."});
  }
};

TESSARY_UI_SUITE(DesktopTest);

}  // namespace tessary::testing

#include "desktop_test.moc"
