// Start-up, and every command of the main window with its messages.

#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <set>

#include "model/job_settings.h"
#include "ui/picture_window.h"
#include "ui_harness.h"
#include "ui_suites.h"

namespace tessary::testing {
namespace {

using Messages = std::vector<std::string>;
// Tests compare these texts whole and in order, so an extra box or a changed word fails them.
const std::string kNoImage = "You must load an image before any operations can be done!";
const std::string kLoaded = "Matrix Created Successfully";
const std::string kPosted = "posting complete";

// tessary-batch on the same job; false when it could not be run.
bool RunBatch(const QStringList& arguments) {
  // The window tests use this to get a second opinion on a job, so a run counts only if the
  // program started, ended in time and reported success.
  QProcess batch;
  batch.start(QStringLiteral(TESSARY_BATCH), arguments);
  // Also false when the program could not be started; the limit is 120000 ms, or two minutes.
  if (!batch.waitForFinished(120000)) return false;
  // The exit code means something only after a normal exit, so the exit status is asked first.
  return batch.exitStatus() == QProcess::NormalExit && batch.exitCode() == 0;
}

}  // namespace

// Each test opens its own Harness, with a fresh window, scripted dialog and message list. In these
// tests Command1 loads the chosen picture, Command2 posts the toolpath, Command3 previews and
// Command4 shows the picture window.
class CommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void startsWithEveryFieldAtItsDefault() {
    Harness h;
    QVERIFY(h.window.isVisible());
    QVERIFY(h.window.picture_window()->isVisible());
    // Activation comes back from the window system through the event loop, so this polls instead
    // of comparing once.
    QTRY_COMPARE(QApplication::activeWindow(), &h.window);
    QCOMPARE(h.events.runs, 1);  // one pass, once both windows are shown
    // The cast to the base type gives both sides one pointer type, and applies any offset the base
    // has within the picture box, before the addresses are compared.
    QCOMPARE(h.window.State().Surface,
             static_cast<PictureSurface*>(&h.window.picture_window()->picture_box()));
    QVERIFY(!h.window.State().ImageLoaded);
    for (const char* label : {"lbl_picname", "lbl_outfile", "lbl_width_0", "lbl_width_1"})
      QVERIFY(h.LabelText(QLatin1String(label)).isEmpty());
    QVERIFY(h.StatusBarText().isEmpty());
    // Of the direction boxes just the one at kCutUp starts ticked, so a job can be posted without
    // choosing a direction first.
    for (int i = 0; i < kDirBoxCount; ++i) QCOMPARE(h.Box("chk_dir", i)->isChecked(), i == kCutUp);
    for (int i = 0; i < kColorBoxCount; ++i) QVERIFY(!h.Box("chk_color", i)->isChecked());
    for (int i = 0; i < kFilterBoxCount; ++i) QVERIFY(!h.Box("chk_filter", i)->isChecked());
    QVERIFY(!h.Find<QCheckBox>(QStringLiteral("chk_cuttercomp"))->isChecked());
    QVERIFY(h.messages.shown.empty());
    auto* timer = h.Find<QTimer>(QStringLiteral("Timer1"));
    QVERIFY(timer && timer->isActive());
    // The interval is in milliseconds: ten ticks a second.
    QCOMPARE(timer->interval(), 100);
  }

  void pipelineCommandsRefuseBeforeAPictureIsLoaded() {
    Harness h;
    QTemporaryDir dir;
    // With the output file already chosen, the missing picture is the one thing left to refuse
    // for.
    h.ChooseOutFile(dir.filePath(QStringLiteral("part.nc")));
    h.Click("Command2");
    h.Click("Command3");
    QCOMPARE(h.TakeMessages(), (Messages{kNoImage, kNoImage}));
    QVERIFY(!h.window.preview_window());
    // The refusal comes before any output is opened: the folder holds not even an empty file, and
    // no grid has been built.
    QVERIFY(QDir(dir.path()).isEmpty());
    QCOMPARE(h.window.State().GridNX, 0);
  }

  void browseButtonsShareOneDialogAndACancelKeepsTheLabel() {
    Harness h;
    // The scripted answers are used up in the order of the clicks, and nullopt plays a cancel:
    // picture chosen, toolpath cancelled, toolpath chosen, picture cancelled.
    h.dialog.answers = {std::string("/pictures/a.jpg"), std::nullopt, std::string("/jobs/part.nc"),
                        std::nullopt};
    h.Click("cmd_browseimage");
    h.Click("cmd_browseoutfile");  // cancelled
    QCOMPARE(h.LabelText(QStringLiteral("lbl_picname")), QStringLiteral("/pictures/a.jpg"));
    QVERIFY(h.LabelText(QStringLiteral("lbl_outfile")).isEmpty());
    h.Click("cmd_browseoutfile");
    h.Click("cmd_browseimage");  // cancelled
    QCOMPARE(h.LabelText(QStringLiteral("lbl_outfile")), QStringLiteral("/jobs/part.nc"));
    QCOMPARE(h.LabelText(QStringLiteral("lbl_picname")), QStringLiteral("/pictures/a.jpg"));

    // A filter is a row of label and pattern pairs parted by "|", with the patterns of one pair
    // parted by spaces.
    const std::string images =
        "Pictures (*.jpg *.jpeg *.bmp *.png *.gif *.tif *.tiff *.webp)|*.jpg *.jpeg *.bmp *.png *.gif *.tif "
        "*.tiff *.webp|Jpeg Files (*.jpg)|*.jpg|Bitmaps (*.bmp)|*.bmp|All Files (*.*)|*.*";
    const std::string toolpaths = "NC files (*.nc)|*.nc|All Files (*.*)|*.*";
    QCOMPARE(h.dialog.shown.size(), size_t{4});
    // In click order: the picture dialog opens a file, the two toolpath dialogs save one, and the
    // last is the picture dialog again.
    const std::pair<bool, std::string> expected[] = {
        {false, images}, {true, toolpaths}, {true, toolpaths}, {false, images}};
    for (size_t k = 0; k < 4; ++k) {
      QCOMPARE(h.dialog.shown[k].save, expected[k].first);
      QCOMPARE(h.dialog.shown[k].filter, expected[k].second);
    }
    // Each dialog starts at the name chosen last, in whichever dialog; the
    // toolpath's starts at the picture's name with .nc in its place.
    QCOMPARE(h.dialog.shown[1].starting_name, std::string("/pictures/a.nc"));
    // The fourth request is for a picture, yet it starts from the toolpath's name, because that
    // was the last name chosen; the cancel in between did not count.
    QCOMPARE(h.dialog.shown[3].starting_name, std::string("/jobs/part.nc"));
    QVERIFY(h.messages.shown.empty());
  }

  void loadingShowsThePictureFitsTheWindowAndFillsTheMatrix() {
    Harness h;
    // No picture has been chosen yet, so the load button has nothing to read and says so.
    h.Click("Command1");
    QCOMPARE(h.TakeMessages(), Messages{"An image has to be selected first..."});

    QTemporaryDir dir;
    const QString path = WritePicture(dir, QStringLiteral("three.bmp"), 3, 2);
    // The count is taken before the load, so the check below is that one load makes exactly one
    // pass of events, however many start-up made.
    const int passes = h.events.runs;
    h.LoadPicture(path);
    QCOMPARE(h.TakeMessages(), Messages{kLoaded});
    QCOMPARE(h.events.runs, passes + 1);
    // A reference to the window's live state, not a copy: the checks after the later loads read
    // through it again and see the new values.
    const WorkingState& state = h.window.State();
    QVERIFY(state.ImageLoaded);
    QCOMPARE(state.ImageWidth, 3);
    QCOMPARE(state.ImageHeight, 2);
    QCOMPARE(h.LabelText(QStringLiteral("lbl_width_0")), QStringLiteral("3"));
    QCOMPARE(h.LabelText(QStringLiteral("lbl_width_1")), QStringLiteral("2"));
    // The reference value is read by QImage straight from the file; (2, 1) is the last pixel of a
    // 3 x 2 picture, so swapped indices would show.
    const QRgb bottom_right = QImage(path).pixel(2, 1);
    QCOMPARE(state.ColorMatrix(2, 1), (PixelRGB{static_cast<std::uint8_t>(qRed(bottom_right)),
                                                static_cast<std::uint8_t>(qGreen(bottom_right)),
                                                static_cast<std::uint8_t>(qBlue(bottom_right))}));
    // The window shows the picture the matrix was read from, fitted around it.
    PictureWindow& picwin = *h.window.picture_window();
    QCOMPARE(picwin.picture_box().size(), QSize(3, 2));
    QCOMPARE(picwin.size(), QSize(3, 2));
    // First the image the box holds, then the box as it is painted: a picture stored but drawn
    // shifted or scaled would pass this line and fail the next.
    QCOMPARE(picwin.picture_box().Image().pixel(2, 1), bottom_right);
    QCOMPARE(picwin.picture_box().grab().toImage().pixel(2, 1), bottom_right);

    const QString big = WritePicture(dir, QStringLiteral("big.bmp"), 640, 480);
    h.LoadPicture(big);
    QCOMPARE(h.TakeMessages(), Messages{kLoaded});
    // The window follows each new picture; it does not stay at the 3 x 2 of the one before.
    QCOMPARE(picwin.size(), QSize(640, 480));
    QCOMPARE(h.LabelText(QStringLiteral("lbl_width_0")), QStringLiteral("640"));

    QFile junk(dir.filePath(QStringLiteral("junk.jpg")));
    // The file exists and can be read but does not decode, which is a different failure from a
    // missing file.
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    h.LoadPicture(junk.fileName());
    QCOMPARE(h.TakeMessages(), Messages{"ERROR! Problem Loading image!"});
    // A failed load does not keep the 640 x 480 matrix of the picture before; a single element is
    // left.
    QCOMPARE(state.ColorMatrix.Size(), size_t{1});
    QVERIFY(!state.ImageLoaded);  // so the pipeline refuses rather than sampling a one-pixel matrix
    h.Click("Command3");
    QCOMPARE(h.TakeMessages(), Messages{kNoImage});
  }

  void normalizeKeepsThePicturesAspect() {
    Harness h;
    QTemporaryDir dir;
    h.LoadPicture(WritePicture(dir, QStringLiteral("wide.bmp"), 200, 100));
    h.TakeMessages();
    // The picture is 200 x 100, so the width comes out as 2 * 200 / 100 = 4 and the height from
    // that as 4 * 100 / 200 = 2. Whole results are written with a trailing point, as "4.".
    h.SetField(kPartHeight, QStringLiteral("2"));
    h.Click("cmd_normW");
    QCOMPARE(h.Field(kPartWidth)->text(), QStringLiteral("4."));
    h.Click("cmd_normh");
    QCOMPARE(h.Field(kPartHeight)->text(), QStringLiteral("2."));
    // A text with no number at its start reads as 0, so the height becomes 0 and no box complains.
    h.SetField(kPartWidth, QStringLiteral("abc"));
    h.Click("cmd_normh");
    QCOMPARE(h.Field(kPartHeight)->text(), QStringLiteral("0."));
    QVERIFY(h.messages.shown.empty());
  }

  void normalizeWritesALongResultWhole() {
    Harness h;
    QTemporaryDir dir;
    h.LoadPicture(WritePicture(dir, QStringLiteral("tall.bmp"), 100, 300));
    h.TakeMessages();
    // For a 100 x 300 picture the width is -3703.7 * 100 / 300 = -1234.5666..., written with three
    // decimals as -1234.567.
    h.SetField(kPartHeight, QStringLiteral("-3703.7"));
    h.Click("cmd_normW");
    QCOMPARE(h.Field(kPartWidth)->text(), QStringLiteral("-1234.567"));  // nine characters, not cut to eight
    // Typing still stops at eight once the text is within the limit again.
    QLineEdit* width = h.Field(kPartWidth);
    width->setFocus();
    // Moves the cursor to the end without selecting, so that Backspace takes one character and not
    // the whole text.
    width->end(false);
    QTest::keyClick(width, Qt::Key_Backspace);
    // Backspace left "-1234.56", which is exactly eight characters, so neither 9 is let in.
    QTest::keyClicks(width, QStringLiteral("99"));
    QCOMPARE(width->text(), QStringLiteral("-1234.56"));
    QVERIFY(h.messages.shown.empty());
  }

  // Without a picture there is no aspect to apply, so both buttons leave the fields at their
  // default of 1.
  void normalizeBeforeAPictureChangesNoField() {
    Harness h;
    h.Click("cmd_normh");
    h.Click("cmd_normW");
    QCOMPARE(h.Field(kPartWidth)->text(), QStringLiteral("1"));
    QCOMPARE(h.Field(kPartHeight)->text(), QStringLiteral("1"));
  }

  // The window and the command-line front end drive the same core, so the
  // same job gives the same bytes.
  void postOutWritesWhatTheBatchFrontEndWrites() {
    Harness h;
    QTemporaryDir dir;
    const QString picture = WritePicture(dir, QStringLiteral("photo.bmp"), 61, 47);
    const QString window_nc = dir.filePath(QStringLiteral("window.nc"));
    const QString batch_nc = dir.filePath(QStringLiteral("batch.nc"));
    h.LoadPicture(picture);
    h.ChooseOutFile(window_nc);
    // From here on the window is given the same settings as the batch command line further down,
    // as the same texts. A change to one has to be made in the other or the files differ. The
    // direction box ticked by default stays ticked, and the batch run has no option for it.
    h.SetField(kHorzCuts, QStringLiteral("23"));
    h.SetField(kVertCuts, QStringLiteral("17.5"));
    h.SetField(kMaxDip, QStringLiteral(".004"));
    h.SetField(kCutterDia, QStringLiteral(".09"));
    h.Box("chk_dir", kCutRight)->setChecked(true);
    h.Box("chk_filter", kTopBottomAmp)->setChecked(true);
    h.Box("chk_color", kInvertGreen)->setChecked(true);
    h.Find<QCheckBox>(QStringLiteral("chk_cuttercomp"))->setChecked(true);
    h.Click("Command2");
    QCOMPARE(h.TakeMessages(), (Messages{kLoaded, kPosted}));
    // The status text still holds the finished progress of the compensation after the command has
    // ended.
    QVERIFY(h.window.StatusText().find("100%") != std::string::npos);

    QVERIFY(RunBatch({"--image", picture, "--out", batch_nc, "--horz-cuts", "23", "--vert-cuts", "17.5",
                      "--max-dip", ".004", "--cutter-dia", ".09", "--cut-right", "--top-bottom-amp",
                      "--invert-green", "--cutter-comp"}));
    const QByteArray toolpath = ReadAll(window_nc);
    // Two missing or empty files would also compare equal, so the start of the toolpath is checked
    // first, with its CR LF line end.
    QVERIFY(toolpath.startsWith("G00Z0.1\r\n"));
    QCOMPARE(toolpath, ReadAll(batch_nc));
    // Posting writes a second file beside the toolpath, named after it with .cdl added, and it has
    // to match as well.
    QCOMPARE(ReadAll(window_nc + ".cdl"), ReadAll(batch_nc + ".cdl"));
  }

  // Names that are not UTF-8 (Latin-1 "café") reach the file system as
  // their own bytes, both the picture read and the toolpath written.
  void namesThatAreNotUtf8AreReadAndWrittenAsTheirBytes() {
    Harness h;
    QTemporaryDir dir;
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    const std::string picture = folder + "/caf\xe9.bmp", toolpath = folder + "/caf\xe9.nc";
    // Done in two steps because Qt names files by QString: first to a plain name inside the
    // folder, then with the C function to the name holding the raw byte.
    QVERIFY(QFile::rename(WritePicture(dir, QStringLiteral("p.bmp"), 20, 20), dir.filePath("x.bmp")));
    QVERIFY(::rename(QFile::encodeName(dir.filePath("x.bmp")).constData(), picture.c_str()) == 0);
    // The answer is pushed as a std::string, not through LoadPicture or ChooseOutFile, which take
    // a QString.
    h.dialog.answers.push_back(picture);
    h.Click("cmd_browseimage");
    h.Click("Command1");
    h.dialog.answers.push_back(toolpath);
    h.Click("cmd_browseoutfile");
    h.Click("Command2");
    QCOMPARE(h.TakeMessages(), (Messages{kLoaded, kPosted}));
    // A directory is listed in no set order; the set makes the comparison independent of it.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.insert(entry.path().filename());
    // Exactly three names: a re-encoded twin of a name or a left-over temporary file would add a
    // fourth.
    QCOMPARE(names, (std::set<std::string>{"caf\xe9.bmp", "caf\xe9.nc", "caf\xe9.nc.cdl"}));
  }

  void aRefusedGridStopsTheCommand() {
    Harness h;
    QTemporaryDir dir;
    const QString nc = dir.filePath(QStringLiteral("part.nc"));
    h.LoadPicture(WritePicture(dir, QStringLiteral("p.bmp"), 20, 20));
    h.ChooseOutFile(nc);
    // A good post first, so that there is a file and a 50 wide grid for the refused commands to
    // leave alone.
    h.Click("Command2");
    QCOMPARE(h.TakeMessages(), (Messages{kLoaded, kPosted}));
    const QByteArray first = ReadAll(nc);

    // Below the least number of cuts, 10. Posting and previewing both refuse it, each with its own
    // box.
    h.SetField(kHorzCuts, QStringLiteral("5"));
    h.SetField(kZStockTop, QStringLiteral("-.05"));  // would change the file, were it written
    h.Click("Command2");
    h.Click("Command3");
    QCOMPARE(h.TakeMessages(),
             (Messages{"The number of cuts must be 10 or more", "The number of cuts must be 10 or more"}));
    QCOMPARE(ReadAll(nc), first);
    // The grid is still that of the first post: the refusal comes before the new size is taken
    // over.
    QCOMPARE(h.window.State().GridNX, 50);
    QVERIFY(!h.window.preview_window());
  }

  void aRefusedRadiusSkipsCompensationOnly() {
    Harness h;
    QTemporaryDir dir;
    const QString nc = dir.filePath(QStringLiteral("part.nc"));
    h.LoadPicture(WritePicture(dir, QStringLiteral("p.bmp"), 20, 20));
    h.ChooseOutFile(nc);
    // The reference: the same job posted with compensation off.
    h.Click("Command2");
    const QByteArray uncompensated = ReadAll(nc);
    h.Find<QCheckBox>(QStringLiteral("chk_cuttercomp"))->setChecked(true);
    // A diameter of 0 gives a radius of 0, which compensation cannot use.
    h.SetField(kCutterDia, QStringLiteral("0"));
    // Drops the load and first posting messages, so the list below belongs to the second run
    // alone.
    h.TakeMessages();
    h.Click("Command2");
    // Unlike a refused grid, a refused radius does not end the command: the box is shown and the
    // posting still follows, with the heights uncompensated.
    QCOMPARE(h.TakeMessages(),
             (Messages{"The radius for cutter compensation must be more than zero.", kPosted}));
    QCOMPARE(ReadAll(nc), uncompensated);
    // Compensation was skipped, so it left no progress behind in the status text.
    QVERIFY(h.window.StatusText().empty());
  }

  void postingRefusalsComeFromThePosting() {
    Harness h;
    QTemporaryDir dir;
    h.LoadPicture(WritePicture(dir, QStringLiteral("p.bmp"), 20, 20));
    h.TakeMessages();
    // The direction box is still ticked here, so the missing file is what stops the posting.
    h.Click("Command2");
    h.Box("chk_dir", kCutUp)->setChecked(false);
    // Now both the file and the direction are missing and the message names the direction, so that
    // check comes before the one for the file.
    h.Click("Command2");
    QCOMPARE(h.TakeMessages(),
             (Messages{"No file selected", "You must have at least one direction of cut selected"}));
  }

  void showImageWindowBringsItBack() {
    Harness h;
    PictureWindow& picwin = *h.window.picture_window();
    // Hidden, not destroyed: the button has to show the same window again, to which the reference
    // still points.
    picwin.hide();
    h.Click("Command4");
    QVERIFY(picwin.isVisible());
    QVERIFY(h.messages.shown.empty());
  }
};

TESSARY_UI_SUITE(CommandsTest);

}  // namespace tessary::testing

#include "commands_test.moc"
