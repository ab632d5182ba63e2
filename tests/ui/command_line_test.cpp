// The desktop program's command line: tessary PICTURE chooses and loads the
// picture as the browse button and the load button would, and tessary
// JOB.tessary opens the job as File > Open Job… does.

#include "ui/command_line.h"

#include <QFile>
#include <QTest>
#include <cstdio>

#include "model/job_file.h"
#include "ui/picture_window.h"
#include "ui_harness.h"
#include "ui_suites.h"

namespace tessary::testing {
namespace {

using Messages = std::vector<std::string>;
// The messages are compared whole, so a change of wording in the program has to be made here as
// well.
const std::string kLoaded = "Matrix Created Successfully";

// Builds the argument list as main receives it, with the program name in slot 0, so a case lists
// just what follows the name. The folder plays the part of the working directory: "pics/a.jpg"
// under the default becomes "/home/user/pics/a.jpg", while a full path is left as it is. The list
// holds borrowed pointers, so the strings must outlive the call.
DesktopCommandLine Read(std::vector<const char*> args, const std::string& folder = "/home/user") {
  args.insert(args.begin(), "tessary");
  return ReadCommandLine(static_cast<int>(args.size()), args.data(), folder);
}

// Takes no folder, since this pass answers options such as --help and hands back no resolved name
// that a test looks at.
DesktopCommandLine ReadEarly(std::vector<const char*> args) {
  args.insert(args.begin(), "tessary");
  return ReadEarlyOptions(static_cast<int>(args.size()), args.data());
}

}  // namespace

// Qt Test runs the private slots one by one; a slot ending in _data fills the table for the slot
// it is named after. The class has no members, so no test depends on what another left behind.
class CommandLineTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs the same picture through two separate windows, one by the dialog and the load button, one
  // by OpenPicture, and compares what each ends up with.
  void aPictureOnTheCommandLineIsChosenAndLoadedAsByTheButtons() {
    QTemporaryDir dir;
    const QString path = WritePicture(dir, QStringLiteral("four.bmp"), 4, 3);
    Harness by_buttons;
    by_buttons.LoadPicture(path);
    Harness by_name;
    by_name.window.OpenPicture(QFile::encodeName(path).toStdString());

    // TakeMessages hands over what was shown so far and empties the list, so it is called once for
    // each window and the result kept for both comparisons.
    const Messages shown = by_name.TakeMessages();
    QCOMPARE(shown, Messages{kLoaded});
    QCOMPARE(by_buttons.TakeMessages(), shown);
    for (const char* label : {"lbl_picname", "lbl_width_0", "lbl_width_1"})
      QCOMPARE(by_name.LabelText(QLatin1String(label)), by_buttons.LabelText(QLatin1String(label)));
    QCOMPARE(by_name.LabelText(QStringLiteral("lbl_picname")), path);
    const WorkingState& state = by_name.window.State();
    QVERIFY(state.ImageLoaded);
    QCOMPARE(state.ImageWidth, 4);
    QCOMPARE(state.ImageHeight, 3);
    QCOMPARE(by_name.window.picture_window()->picture_box().size(), QSize(4, 3));
    // Indices start at zero, so (3, 2) is the last pixel of a 4 x 3 picture; swapped columns and
    // rows would not find it.
    QCOMPARE(state.ColorMatrix(3, 2), by_buttons.window.State().ColorMatrix(3, 2));

    // The dialog starts from the picture, as after a pick with "...".
    by_name.Click("cmd_browseimage");
    QCOMPARE(by_name.dialog.shown.back().starting_name, QFile::encodeName(path).toStdString());
  }

  // A job file is opened as File > Open Job… opens it, whatever the case
  // of its extension; any other name is taken for a picture, whatever its
  // extension, as the load button takes it.
  void aJobFileOnTheCommandLineIsOpened() {
    QTemporaryDir dir;
    FieldValues saved;
    saved.bound[kHorzCuts] = "64";
    saved.pic_name = QFile::encodeName(WritePicture(dir, QStringLiteral("p.bmp"), 4, 3)).toStdString();
    // The mixed case of ".Tessary" is the point here: the name must still be taken for a job.
    const std::string job = QFile::encodeName(dir.filePath(QStringLiteral("job.Tessary"))).toStdString();
    FileOutput output;
    // WriteJobFile returns something that tests true on failure, hence the negation.
    QVERIFY(!WriteJobFile(output, job, saved));
    Harness h;
    h.window.OpenGiven(job);
    QCOMPARE(h.TakeMessages(), Messages{kLoaded});
    QCOMPARE(h.Field(kHorzCuts)->text(), QStringLiteral("64"));
    QCOMPARE(h.window.JobPath(), job);
    QCOMPARE(h.window.State().ImageWidth, 4);

    const QString odd = dir.filePath(QStringLiteral("picture.data"));
    // The copy holds the same BMP bytes under an extension that says nothing of pictures, so it
    // loads just when the name is not used to turn it away.
    QVERIFY(QFile::copy(QString::fromStdString(saved.pic_name), odd));
    h.window.OpenGiven(QFile::encodeName(odd).toStdString());
    QCOMPARE(h.TakeMessages(), Messages{kLoaded});
    QCOMPARE(h.window.PicName(), QFile::encodeName(odd).toStdString());
  }

  void aPictureThatCannotBeLoadedSaysSoAsTheLoadButtonDoes() {
    Harness h;
    // The label takes the name even though the load fails; it is ImageLoaded that tells whether
    // there is a picture to work on.
    h.window.OpenPicture("/no/such/folder/picture.jpg");
    QCOMPARE(h.TakeMessages(), Messages{"ERROR! Problem Loading image!"});
    QCOMPARE(h.LabelText(QStringLiteral("lbl_picname")), QStringLiteral("/no/such/folder/picture.jpg"));
    QVERIFY(!h.window.State().ImageLoaded);
  }

  // A name that is not UTF-8 is loaded by its bytes, though the label can
  // only show it with a replacement character.
  void aNameThatIsNotUtf8KeepsItsBytes() {
    QTemporaryDir dir;
    const QString written = WritePicture(dir, QStringLiteral("plain.bmp"), 2, 2);
    // The byte E9 is "é" in Latin-1, but followed by a dot it is not valid UTF-8. The dot also
    // ends the hex escape, which would otherwise swallow further hex digits.
    const std::string latin1 = QFile::encodeName(dir.path()).toStdString() + "/caf\xe9.bmp";
    // The C function takes the bytes as they are; a name passed through QString would lose the odd
    // one.
    QVERIFY(std::rename(QFile::encodeName(written).constData(), latin1.c_str()) == 0);

    DesktopCommandLine command_line = Read({"caf\xe9.bmp"}, QFile::encodeName(dir.path()).toStdString());
    QVERIFY(!command_line.exit_code);
    QCOMPARE(*command_line.file, latin1);
    Harness h;
    h.window.OpenPicture(*command_line.file);
    QCOMPARE(h.TakeMessages(), Messages{kLoaded});
    QVERIFY(h.window.State().ImageLoaded);
    QCOMPARE(h.window.PicName(), latin1);
    // PicName keeps the byte while the label shows U+FFFD in its place, so the label's text must
    // not be used to find the file again.
    QVERIFY(h.LabelText(QStringLiteral("lbl_picname")).endsWith(QStringLiteral("caf\uFFFD.bmp")));
    std::remove(latin1.c_str());  // QTemporaryDir cannot name it
  }

  // An empty picture column stands for no file and -1 for no exit code. "none" and "empty name"
  // therefore differ by the exit code alone: no argument opens the window, an empty one is refused
  // with 2.
  void theArgumentsNameOnePicture_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("picture");  // empty: none
    QTest::addColumn<int>("exit_code");    // -1: the window opens
    QTest::newRow("none") << QStringList{} << QString() << -1;
    QTest::newRow("relative") << QStringList{"pics/a.jpg"} << "/home/user/pics/a.jpg" << -1;
    QTest::newRow("full path") << QStringList{"/srv/a.jpg"} << "/srv/a.jpg" << -1;
    QTest::newRow("after --") << QStringList{"--", "-a.jpg"} << "/home/user/-a.jpg" << -1;
    QTest::newRow("a lone dash is a name") << QStringList{"-"} << "/home/user/-" << -1;
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << QString() << 2;
    QTest::newRow("a job file") << QStringList{"jobs/a.tessary"} << "/home/user/jobs/a.tessary" << -1;
    QTest::newRow("two pictures") << QStringList{"a.jpg", "b.jpg"} << QString() << 2;
    QTest::newRow("empty name") << QStringList{""} << QString() << 2;
  }
  void theArgumentsNameOnePicture() {
    QFETCH(QStringList, args);
    QFETCH(QString, picture);
    QFETCH(int, exit_code);
    // The byte arrays own the characters that argv points into, so they are all in place before
    // the first pointer is taken and stay alive until the call is over.
    std::vector<QByteArray> bytes;
    for (const QString& arg : args) bytes.push_back(arg.toUtf8());
    std::vector<const char*> argv;
    for (const QByteArray& arg : bytes) argv.push_back(arg.constData());
    const DesktopCommandLine command_line = Read(argv);
    QCOMPARE(command_line.exit_code.value_or(-1), exit_code);
    QCOMPARE(QString::fromStdString(command_line.file.value_or("")), picture);
    if (exit_code == 2)
      QVERIFY(command_line.err_text.find("Usage: tessary [PICTURE | JOB.tessary]") != std::string::npos);
  }

  void helpAndVersionNeedNoWindow() {
    // Help wins even after a file name, so the early pass has to look through the arguments beyond
    // the first.
    const DesktopCommandLine help = ReadEarly({"a.jpg", "--help"});
    QCOMPARE(help.exit_code.value_or(-1), 0);
    // Searching backwards from position 0 can match only at the start, which makes this a "starts
    // with" test.
    QVERIFY(help.out_text.rfind("Usage: tessary [PICTURE | JOB.tessary]\n", 0) == 0);
    const DesktopCommandLine version = ReadEarly({"-v"});
    QCOMPARE(version.exit_code.value_or(-1), 0);
    QCOMPARE(version.out_text, std::string("tessary " TESSARY_VERSION "\n"));
    // After "--" the word --help is a file name, so there is nothing to answer early and no exit
    // code.
    QVERIFY(!ReadEarly({"--", "--help"}).exit_code);
    QVERIFY(!ReadEarly({"picture.jpg"}).exit_code);
  }
};

TESSARY_UI_SUITE(CommandLineTest);

}  // namespace tessary::testing

#include "command_line_test.moc"
