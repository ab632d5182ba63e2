// The Qt side of the platform: the message box and the file dialog.

#include "ui/qt_platform.h"

#include <sys/stat.h>

#include <QAbstractButton>
#include <QFile>
#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "model/message_catalogue.h"
#include "ui/main_window.h"
#include "ui_suites.h"

namespace tessary::testing {
namespace {

// Runs inspect on the modal dialog once it is up; it then closes it.
template <typename Dialog>
void WhenShown(std::function<void(Dialog&)> inspect) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, inspect] {
    if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
      poll->stop();
      poll->deleteLater();
      inspect(*dialog);
    }
  });
  poll->start(10);
}

}  // namespace

class QtPlatformTest : public QObject {
  Q_OBJECT

 private slots:
  void messageBoxIsModalWithOneOkAndNoIcon() {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::Warning;
    qsizetype buttons = 0;
    bool modal = false;
    int width = 0, title_width = 0;
    WhenShown<QMessageBox>([&](QMessageBox& box) {
      title = box.windowTitle();
      width = box.width();
      title_width = box.fontMetrics().horizontalAdvance(title);
      text = box.text();
      icon = box.icon();
      buttons = box.buttons().size();
      modal = box.isModal();
      box.button(QMessageBox::Ok)->click();
    });
    QtMessages().Show(kPostingCompleteMessage);
    QCOMPARE(title, QStringLiteral("Tessary"));
    QCOMPARE(text, QStringLiteral("posting complete"));
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(buttons, 1);
    QVERIFY(modal);
    // Wide enough that a window manager need not cut the title short.
    QVERIFY2(width >= title_width + 160, qPrintable(QString::number(width)));
  }

  // A message's cause goes under its text, the text as it is.
  void aCauseGoesUnderTheText() {
    QString text, under;
    WhenShown<QMessageBox>([&](QMessageBox& box) {
      text = box.text();
      under = box.informativeText();
      box.button(QMessageBox::Ok)->click();
    });
    Message failed = kLoadFailedMessage;
    failed.detail = "Cannot load picture \"a.jpg\": no such file.";
    QtMessages().Show(failed);
    QCOMPARE(text, QStringLiteral("ERROR! Problem Loading image!"));
    QCOMPARE(under, QStringLiteral("Cannot load picture \"a.jpg\": no such file."));
  }

  void filterListsBecomeNameFilters() {
    QCOMPARE(NameFilters("Jpeg Files (*.jpg)|*.jpg|Bitmaps (*.bmp)|*.bmp|All Files (*.*)|*.*"),
             (QStringList{"Jpeg Files (*.jpg)", "Bitmaps (*.bmp)", "All Files (*.*)"}));
    QCOMPARE(NameFilters("Toolpaths|*.nc"), QStringList{"Toolpaths (*.nc)"});
  }

  // One dialog for both uses: a cancel keeps the name, and each showing
  // starts at the name chosen last.
  void aNameShownWithReplacementCharactersComesBackAsItsBytes() {
    QTemporaryDir dir;
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    QVERIFY(::mkdir((folder + "/d\xe9j\xe0").c_str(), 0755) == 0);
    const std::string file = folder + "/d\xe9j\xe0/caf\xe9.bmp";
    std::fclose(std::fopen(file.c_str(), "w"));
    const QString shown = QFile::decodeName(QByteArray::fromStdString(file));
    QVERIFY(shown.contains(QChar(0xfffd)));
    QCOMPARE(FileSystemBytes(shown), file);
    // A new name (a toolpath to be saved) keeps its own bytes.
    QCOMPARE(FileSystemBytes(dir.filePath(QStringLiteral("neu.nc"))), folder + "/neu.nc");
  }

  void fileDialogKeepsItsNameAcrossUses() {
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("part.nc"));
    QtFileDialog dialog;
    dialog.SetFilter("NC files (*.nc)|*.nc|All Files (*.*)|*.*");

    QStringList filters;
    bool saving = false, confirms = false;
    QSize first_size;
    WhenShown<QFileDialog>([&](QFileDialog& shown) {
      first_size = shown.size();
      shown.resize(610, 430);  // the user's own size, kept for the next dialog
      filters = shown.nameFilters();
      confirms = !shown.testOption(QFileDialog::DontConfirmOverwrite);
      saving = shown.acceptMode() == QFileDialog::AcceptSave;
      // As a user would: the name typed into the dialog's own field (which
      // selectFile leaves alone once the field has the focus).
      auto* name = shown.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (!name) return shown.reject();
      name->setText(chosen);
      static_cast<QDialog&>(shown).accept();
    });
    QVERIFY(dialog.ShowSave());
    QVERIFY(saving);
    QVERIFY(confirms);  // Qt asks before replacing a file
    QCOMPARE(filters, (QStringList{"NC files (*.nc)", "All Files (*.*)"}));
    QCOMPARE(QString::fromStdString(dialog.FileName()), chosen);

    // Wider than Qt's own at first, so that the details show whole.
    QVERIFY(first_size.width() >= 700 && first_size.height() >= 500);

    QStringList starting;
    QSize next_size;
    dialog.SetFilter("Bitmaps (*.bmp)|*.bmp");
    WhenShown<QFileDialog>([&](QFileDialog& shown) {
      next_size = shown.size();
      saving = shown.acceptMode() == QFileDialog::AcceptSave;
      starting = shown.selectedFiles();
      shown.reject();
    });
    QVERIFY(!dialog.ShowOpen());
    QVERIFY(!saving);
    QCOMPARE(starting, QStringList{chosen});
    QCOMPARE(next_size, QSize(610, 430));
    QCOMPARE(QString::fromStdString(dialog.FileName()), chosen);
  }

  // The first filter shows every picture that loads whatever the case of
  // its extension, and nothing else.
  void thePictureFilterMatchesAnyCase() {
    QTemporaryDir dir;
    for (const char* name : {"A.JPG", "b.jpeg", "c.Png", "d.txt", "e.nc"}) {
      QFile file(dir.filePath(QLatin1String(name)));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QtFileDialog dialog;
    dialog.SetFilter(kPictureFilter);
    dialog.SetFileName(QFile::encodeName(dir.filePath(QStringLiteral("A.JPG"))).toStdString());
    QStringList listed;
    QString first_filter;
    WhenShown<QFileDialog>([&](QFileDialog& shown) {
      first_filter = shown.nameFilters().value(0);
      auto* view = shown.findChild<QAbstractItemView*>(QStringLiteral("listView"));
      if (!view) return shown.reject();
      QElapsedTimer clock;
      clock.start();
      while (clock.elapsed() < 3000 && view->model()->rowCount(view->rootIndex()) < 3)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QTest::qWait(100);  // anything else the folder holds
      for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
        listed << view->model()->index(row, 0, view->rootIndex()).data().toString();
      shown.reject();
    });
    QVERIFY(!dialog.ShowOpen());
    QCOMPARE(first_filter, QStringLiteral("Pictures (*.jpg *.jpeg *.bmp *.png *.gif *.tif *.tiff *.webp)"));
    listed.sort();
    QCOMPARE(listed, (QStringList{"A.JPG", "b.jpeg", "c.Png"}));
  }
};

TESSARY_UI_SUITE(QtPlatformTest);

}  // namespace tessary::testing

#include "qt_platform_test.moc"
