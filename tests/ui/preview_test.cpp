// "Preview Hmap": the preview window, its box and its pixels.

#include <QTest>
#include <QThread>
#include <cmath>

#include "model/job_settings.h"
#include "ui/preview_window.h"
#include "ui_harness.h"
#include "ui_suites.h"

namespace tessary::testing {
namespace {

int Grey(QRgb pixel) {
  return qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel) ? qRed(pixel) : -1;
}

}  // namespace

class PreviewTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (QGuiApplication::primaryScreen()->logicalDotsPerInchX() != 96) QSKIP("sizes are checked at 96 dpi");
  }

  void theWindowStartsAtItsOwnSize() {
    PreviewWindow preview;
    QCOMPARE(preview.windowTitle(), QStringLiteral("Heightmap Preview"));
    QCOMPARE(preview.size(), QSize(237, 171));
    QCOMPARE(preview.minimumSize(), preview.maximumSize());
    QVERIFY(preview.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(preview.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(preview.heightmap_box().geometry(), QRect(0, 0, 233, 161));
  }

  // Vertex (i, v) is the pixel in column i, row GridNY - v: the part seen
  // from above, upright like the picture.
  void drawsOneGreyPixelPerVertexInABoxThreeLarger() {
    Harness h;
    QTemporaryDir dir;
    h.LoadPicture(WritePicture(dir, QStringLiteral("p.bmp"), 80, 60));
    h.Click("Command3");
    QCOMPARE(h.TakeMessages(), std::vector<std::string>{"Matrix Created Successfully"});
    PreviewWindow* preview = h.window.preview_window();
    QVERIFY(preview && preview->isVisible());
    HeightmapBox& box = preview->heightmap_box();
    QCOMPARE(box.Image().size(), QSize(53, 53));
    // So small a preview opens at four times, the window fitted around it.
    QCOMPARE(preview->zoom_area().Zoom(), 4.0);
    QCOMPARE(box.size(), QSize(212, 212));
    QCOMPARE(preview->size(), QSize(212, 212));

    const WorkingState& state = h.window.State();
    const QImage drawn = box.Image();
    const QImage shown = box.grab().toImage();
    for (int i = 0; i <= 50; ++i)
      for (int v = 0; v <= 50; ++v) {
        const int expected = static_cast<int>(std::floor(state.Vmap(i, v).z * 255.0f));
        QCOMPARE(Grey(drawn.pixel(i, 50 - v)), expected);
        QCOMPARE(Grey(shown.pixel(i * 4 + 3, (50 - v) * 4)), expected);
      }
    // The margin is not drawn on.
    const QRgb background = box.palette().color(QPalette::Base).rgb();
    QCOMPARE(drawn.pixel(51, 0), background);
    QCOMPARE(drawn.pixel(52, 52), background);
  }

  // The box is not cleared: a smaller grid draws over the larger one's
  // pixels and leaves the rest.
  void aNewPreviewDrawsOverTheOldOne() {
    Harness h;
    QTemporaryDir dir;
    h.LoadPicture(WriteFlatPicture(dir, QStringLiteral("white.bmp"), 30, 30, qRgb(255, 255, 255)));
    h.Click("Command3");
    h.LoadPicture(WriteFlatPicture(dir, QStringLiteral("black.bmp"), 30, 30, qRgb(0, 0, 0)));
    h.SetField(kHorzCuts, QStringLiteral("10"));
    h.SetField(kVertCuts, QStringLiteral("12"));
    h.Click("Command3");
    HeightmapBox& box = h.window.preview_window()->heightmap_box();
    QCOMPARE(box.Image().size(), QSize(13, 15));
    QCOMPARE(box.size(), QSize(13 * 16, 15 * 16));  // doubled while 256 holds the longer side
    QCOMPARE(h.window.preview_window()->size(), box.size());
    QCOMPARE(Grey(box.Image().pixel(10, 12)), 0);
    QCOMPARE(Grey(box.Image().pixel(11, 3)), 255);  // from the first preview
    QCOMPARE(Grey(box.Image().pixel(0, 13)), 255);
  }

  // Closed by the user while the next preview was being computed: the new
  // drawing goes into a new window that stays.
  void closingThePreviewDuringAPreview() {
    Harness h;
    QTemporaryDir dir;
    h.LoadPicture(WritePicture(dir, QStringLiteral("p.bmp"), 30, 30));
    h.Click("Command3");
    QPointer<PreviewWindow> first = h.window.preview_window();
    h.Find<QCheckBox>(QStringLiteral("chk_cuttercomp"))->setChecked(true);
    h.SetField(kHorzCuts, QStringLiteral("400"));
    h.SetField(kVertCuts, QStringLiteral("400"));
    h.Press("Command3");
    QVERIFY(first->close());  // the close box, while the job runs
    QVERIFY(WaitForJob(h.window));
    QTRY_VERIFY(first.isNull());
    QVERIFY(h.window.preview_window() && h.window.preview_window()->isVisible());
    QCOMPARE(h.window.preview_window()->heightmap_box().size(), QSize(403, 403));
  }

  // The job ends with the close of the old preview still on its way.
  void closingThePreviewAsThePreviewEnds() {
    Harness h;
    QTemporaryDir dir;
    h.LoadPicture(WritePicture(dir, QStringLiteral("p.bmp"), 30, 30));
    h.Click("Command3");
    QPointer<PreviewWindow> first = h.window.preview_window();
    h.Press("Command3");
    QThread::msleep(300);  // the job is done, its end waiting in the queue; the close comes after it
    QVERIFY(first->close());
    QVERIFY(WaitForJob(h.window));
    QTRY_VERIFY(first.isNull());
    QVERIFY(h.window.preview_window() && h.window.preview_window()->isVisible());
  }

  void aClosedPreviewIsMadeAnew() {
    Harness h;
    QTemporaryDir dir;
    h.LoadPicture(WritePicture(dir, QStringLiteral("p.bmp"), 30, 30));
    h.Click("Command3");
    QPointer<PreviewWindow> first = h.window.preview_window();
    QVERIFY(first->close());
    QTRY_VERIFY(first.isNull());  // deleted once the close is handled
    QVERIFY(!h.window.preview_window());
    h.Click("Command3");
    QVERIFY(h.window.preview_window() && h.window.preview_window()->isVisible());
    QCOMPARE(h.window.preview_window()->heightmap_box().Image().size(), QSize(53, 53));
    QCOMPARE(h.window.preview_window()->size(), QSize(212, 212));
  }
};

TESSARY_UI_SUITE(PreviewTest);

}  // namespace tessary::testing

#include "preview_test.moc"
