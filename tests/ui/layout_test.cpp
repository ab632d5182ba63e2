// The windows as laid out, at 96 dpi (15 twips a pixel).

#include <QGroupBox>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QTest>

#include "model/job_settings.h"
#include "ui/caption_font.h"
#include "ui/picture_window.h"
#include "ui_harness.h"
#include "ui_suites.h"

namespace tessary::testing {
namespace {

// The size is passed on explicitly because a string_view need not end in a null byte.
QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// True if either flag is set, so a negated call demands that both are absent.
bool HasMinMaxButtons(const QWidget& window) {
  return window.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
}

// What a control shows: a bare label only its text, anything else all of it.
QRect Shown(const QWidget& widget) {
  // The cast gives null for anything that isn't a label. A label with a frame shows its border,
  // and one without text has nothing smaller to measure, so these count with their whole geometry
  // too.
  auto* label = qobject_cast<const QLabel*>(&widget);
  if (!label || label->frameShape() != QFrame::NoFrame || label->text().isEmpty()) return widget.geometry();
  // The style places the text inside the label by its alignment, in the label's own coordinates.
  const QRect text = label->style()->itemTextRect(label->fontMetrics(), label->contentsRect(),
                                                  label->alignment(), true, label->text());
  // Moving by the label's position puts the text in the parent's coordinates, the same ones
  // geometry() uses, so both kinds of result can be compared.
  return text.translated(widget.pos());
}

// The current size alone would not show that the user can't resize the window; equal minimum and
// maximum sizes do.
bool FixedSize(const QWidget& window, QSize size) {
  return window.size() == size && window.minimumSize() == size && window.maximumSize() == size;
}

}  // namespace

// Checks window sizes, control positions, captions, limits and overlaps against the running
// widgets. Each test builds its own Harness, so text typed in one can't reach the next. The
// expected values are partly literals here and partly the model's own caption and default
// functions, which test that a control is wired to the right index rather than how the text is
// worded.
class LayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // A skip in initTestCase skips every test of the class, not just this function.
    if (QGuiApplication::primaryScreen()->logicalDotsPerInchX() != 96)
      QSKIP("the pixel positions below are those of a 96 dpi screen");
  }

  void windowsHaveTheirCaptionsSizesAndButtons() {
    Harness h;
    const MainWindow& main = h.window;
    QCOMPARE(main.windowTitle(), QStringLiteral("Tessary By Orlundt"));
    // The layout's client area, below the menu bar.
    const int bar = main.menu_bar()->height();
    // The height of the bar depends on the style, so it is measured, not written down. Without
    // this check a collapsed bar of height 0 would satisfy the comparisons below.
    QVERIFY(bar > 0);
    QCOMPARE(main.menu_bar()->geometry(), QRect(0, 0, 473, bar));
    // The 491 rows are the 473 of the frames plus 18 for sbar: Frame2 ends at 88 + 385 = 473. The
    // width is that of Frame4's right edge, 272 + 201 = 473.
    QCOMPARE(main.client()->geometry(), QRect(0, bar, 473, 491));
    QVERIFY(FixedSize(main, QSize(473, 491 + bar)));
    QVERIFY(main.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!HasMinMaxButtons(main));
    QVERIFY(!main.windowIcon().isNull());

    const PictureWindow& picwin = *main.picture_window();
    QCOMPARE(picwin.windowTitle(), QStringLiteral("Picture Window"));
    QVERIFY(FixedSize(picwin, QSize(203, 138)));
    // windowType() masks out the hint flags, so this is an exact comparison, while the hints are
    // tested bit by bit.
    QCOMPARE(picwin.windowType(), Qt::Tool);                    // no task-bar entry
    QVERIFY(picwin.windowFlags() & Qt::WindowCloseButtonHint);  // it hides
    QVERIFY(!HasMinMaxButtons(picwin));
    QCOMPARE(picwin.picture_box().geometry(), QRect(0, 0, 201, 137));
  }

  // Qt Test pairs this with the test of the same name without _data and runs that once per row.
  // The column names and types must match its QFETCH lines.
  void controlsSitWhereTheLayoutPutsThem_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("where");  // in its frame or window
    QTest::newRow("Frame1") << "Frame1" << QRect(0, 0, 265, 89);
    // Frame1 covers rows 0 to 88 and this starts at 88, so the two share one row of pixels.
    QTest::newRow("Frame2") << "Frame2" << QRect(0, 88, 265, 385);
    QTest::newRow("Frame4") << "Frame4" << QRect(272, 0, 201, 473);
    QTest::newRow("sbar, docked at the bottom") << "sbar" << QRect(0, 473, 473, 18);
    QTest::newRow("lbl_picname") << "lbl_picname" << QRect(48, 16, 177, 17);
    QTest::newRow("Command1") << "Command1" << QRect(112, 64, 145, 17);
    QTest::newRow("Label6(3)") << "Label6_3" << QRect(152, 80, 41, 17);
    QTest::newRow("txt_bound(2)") << "txt_bound_2" << QRect(200, 56, 57, 19);
    QTest::newRow("txt_bound(12)") << "txt_bound_12" << QRect(80, 312, 57, 19);
    QTest::newRow("chk_cuttercomp") << "chk_cuttercomp" << QRect(8, 336, 129, 17);
    QTest::newRow("Command2") << "Command2" << QRect(144, 360, 113, 17);
    QTest::newRow("chk_color(4)") << "chk_color_4" << QRect(104, 56, 89, 17);
    QTest::newRow("the rule right of Part Bounds") << "Label5_rule_right" << QRect(96, 47, 160, 3);
  }
  void controlsSitWhereTheLayoutPutsThem() {
    QFETCH(QString, name);
    QFETCH(QRect, where);
    Harness h;
    QWidget* control = h.Find<QWidget>(name);
    // Stops the row before a null control is used, and names the control in the failure.
    QVERIFY2(control, qPrintable(name));
    QCOMPARE(control->geometry(), where);
  }

  void fieldsCarryTheirCaptionsDefaultsAndLimits() {
    Harness h;
    // One index must link caption label, entry, caption text and default; a label attached to the
    // wrong entry fails here.
    for (int i = 0; i < kFieldCount; ++i) {
      QLabel* caption = h.Find<QLabel>(QStringLiteral("Label6_%1").arg(i));
      QVERIFY(caption);
      QCOMPARE(caption->text(), Q(FieldCaption(i)));
      // Only the horizontal bit is tested, so the vertical alignment is left open.
      QVERIFY(caption->alignment() & Qt::AlignRight);
      QCOMPARE(h.Field(i)->text(), Q(FieldDefault(i)));
      QCOMPARE(h.Field(i)->maxLength(), 8);
    }
    // The field is emptied first because text already there would use up part of the eight
    // characters. Of the ten digits typed, the last two are dropped, which shows the limit at work
    // on real key presses and not just as a property.
    h.SetField(kFeedRate, QString());
    QTest::keyClicks(h.Field(kFeedRate), QStringLiteral("1234567890"));
    QCOMPARE(h.Field(kFeedRate)->text(), QStringLiteral("12345678"));

    // The caption and its entry must show the same tip, so it appears wherever the mouse rests.
    // This text is a literal and has to change along with the program's.
    const QString tip = QStringLiteral("The maximum amount the cutter will plung between steps");
    QCOMPARE(h.Find<QLabel>(QStringLiteral("Label6_9"))->toolTip(), tip);
    QCOMPARE(h.Field(kMaxDip)->toolTip(), tip);
    QCOMPARE(h.Field(kMaxRise)->toolTip(), Q(FieldTooltip(kMaxRise)));
  }

  void boxesButtonsAndLabelsCarryTheirCaptions() {
    Harness h;
    // The numbered boxes are compared with the model's captions by index, so a reordering on one
    // side only is caught.
    for (int i = 0; i < kColorBoxCount; ++i) QCOMPARE(h.Box("chk_color", i)->text(), Q(ColorCaption(i)));
    for (int i = 0; i < kFilterBoxCount; ++i) QCOMPARE(h.Box("chk_filter", i)->text(), Q(FilterCaption(i)));
    for (int i = 0; i < kDirBoxCount; ++i) QCOMPARE(h.Box("chk_dir", i)->text(), Q(DirCaption(i)));
    QCOMPARE(h.Find<QCheckBox>(QStringLiteral("chk_cuttercomp"))->text(), QStringLiteral("Use Cutter Comp."));

    const std::pair<const char*, const char*> buttons[] = {{"cmd_browseimage", "..."},
                                                           {"cmd_browseoutfile", "..."},
                                                           {"Command1", "Load image and Matrix"},
                                                           {"Command2", "Post Out"},
                                                           {"Command3", "Preview Hmap"},
                                                           {"Command4", "Show image window"},
                                                           {"cmd_normW", "Normalize Width"},
                                                           {"cmd_normh", "Normalize Height"}};
    for (auto [name, caption] : buttons)
      QCOMPARE(h.Find<QPushButton>(QLatin1String(name))->text(), QLatin1String(caption));

    const std::pair<const char*, const char*> labels[] = {
        {"Label2", "Image:"}, {"Label3", "Width:"},      {"Label1", "Height:"},
        {"Label4", "File:"},  {"Label5", "Part Bounds"}, {"Label7", "Cut Styling"}};
    for (auto [name, caption] : labels) QCOMPARE(h.LabelText(QLatin1String(name)), QLatin1String(caption));
    // The frame also matters to the overlap test: Shown() counts a bordered label with its whole
    // box, not just its text.
    for (const char* bordered : {"lbl_picname", "lbl_outfile", "lbl_width_0", "lbl_width_1"})
      QVERIFY(h.Find<QLabel>(QLatin1String(bordered))->frameShape() != QFrame::NoFrame);
    // The mask drops the vertical alignment bits before comparing.
    QCOMPARE(h.Find<QLabel>(QStringLiteral("Label5"))->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);

    QCOMPARE(h.Find<QGroupBox>(QStringLiteral("Frame1"))->title(), QStringLiteral("Image Options"));
    QCOMPARE(h.Find<QGroupBox>(QStringLiteral("Frame2"))->title(), QStringLiteral("Code Generation"));
    QCOMPARE(h.Find<QGroupBox>(QStringLiteral("Frame4"))->title(), QStringLiteral("Color Sampling Options"));
  }

  // Controls of one frame may share their one-pixel edges (the rows of check
  // boxes are 240 twips apart and 255 high), but no more than that; a label
  // wider than its caption ("Image:" runs under the path) counts by its text.
  void captionsFitAndNothingOverlaps() {
    Harness h;
    QVERIFY(CaptionsFit(h.window));
    // Siblings are compared within one parent at a time, because positions are relative to the
    // parent. Direct children only: a nested control would always overlap the one that contains
    // it.
    for (QWidget* parent : QList<QWidget*>{&h.window, h.Find<QWidget>(QStringLiteral("Frame1")),
                                           h.Find<QWidget>(QStringLiteral("Frame2")),
                                           h.Find<QWidget>(QStringLiteral("Frame4"))}) {
      const QList<QWidget*> children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
      // Starting b after a visits each pair once and never compares a control with itself.
      for (qsizetype a = 0; a < children.size(); ++a)
        for (qsizetype b = a + 1; b < children.size(); ++b) {
          // Trimming a pixel from each side lets shared edges pass. Two check boxes 16 pixels
          // apart and 17 high cover rows 0 to 16 and 16 to 32; trimmed, they cover 1 to 15 and 17
          // to 31 and don't meet. The 3-pixel rule beside Part Bounds still keeps its middle row.
          const QRect ra = Shown(*children[a]).adjusted(1, 1, -1, -1);
          const QRect rb = Shown(*children[b]).adjusted(1, 1, -1, -1);
          // The first overlap ends the test, so the message names just that pair; later ones show
          // up only once it is resolved.
          QVERIFY2(!ra.intersects(rb),
                   qPrintable(children[a]->objectName() + " / " + children[b]->objectName()));
        }
    }
  }
};

TESSARY_UI_SUITE(LayoutTest);

}  // namespace tessary::testing

#include "layout_test.moc"
