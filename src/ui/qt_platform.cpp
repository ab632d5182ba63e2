#include "ui/qt_platform.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTreeView>

namespace tessary {

namespace {

// Room beside a box's title for the window manager's icon and buttons.
constexpr int kTitleBarRoom = 160;

// A short text makes a box so narrow that the window manager cuts its
// title short ("T… y"): a spacer under the text keeps it wide enough.
void WidenForTitle(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  const int wide = box.fontMetrics().horizontalAdvance(box.windowTitle()) + kTitleBarRoom;
  grid->addItem(new QSpacerItem(wide, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                grid->columnCount());
}

}  // namespace

void QtMessages::Show(const Message& message) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kMessageTitle),
                  QString::fromStdString(message.text), QMessageBox::Ok, QApplication::activeWindow());
  box.setObjectName(QStringLiteral("message"));
  box.setTextFormat(Qt::PlainText);
  if (!message.detail.empty()) box.setInformativeText(QString::fromStdString(message.detail));
  WidenForTitle(box);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

void QtEventPass::Run() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

QStringList NameFilters(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype k = 0; k + 1 < parts.size(); k += 2) {
    const QString& description = parts[k];
    const QString pattern = parts[k + 1];
    const QString bracketed = QLatin1Char('(') + pattern + QLatin1Char(')');
    filters << (description.endsWith(bracketed) ? description : description + QLatin1Char(' ') + bracketed);
  }
  return filters;
}

QtFileDialog::QtFileDialog(QWidget* parent) : parent_(parent) {}
QtFileDialog::~QtFileDialog() = default;

void QtFileDialog::SetFilter(const std::string& filter) { filters_ = NameFilters(filter); }
bool QtFileDialog::ShowOpen() { return Show(false); }
bool QtFileDialog::ShowSave() { return Show(true); }
std::string FileSystemBytes(const QString& path) {
  const std::string whole = QFile::encodeName(path).toStdString();
  struct stat info;
  if (path.isEmpty() || ::lstat(whole.c_str(), &info) == 0) return whole;
  // Each part of the path in turn: where the part's bytes are not there,
  // the folder's entry that shows as the same text is the one meant.
  const QStringList parts = path.split(QLatin1Char('/'));
  std::string bytes;
  for (qsizetype k = 0; k < parts.size(); ++k) {
    if (k > 0) bytes += '/';
    const QString& part = parts[k];
    std::string name = QFile::encodeName(part).toStdString();
    if (!part.isEmpty() && ::lstat((bytes + name).c_str(), &info) != 0) {
      if (DIR* dir = ::opendir(bytes.empty() ? "." : bytes.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
          if (QFile::decodeName(entry->d_name) == part) {
            name = entry->d_name;
            break;
          }
        }
        ::closedir(dir);
      }
    }
    bytes += name;
  }
  return bytes;
}

std::string QtFileDialog::FileName() const { return FileSystemBytes(file_name_); }
void QtFileDialog::SetFileName(const std::string& path) {
  file_name_ = QFile::decodeName(QByteArray::fromStdString(path));
}

namespace {
// The size the user last gave a file dialog, which the next one opens at;
// at first wider than Qt's own, so that sizes and dates show whole.
QSize shown_file_dialog_size;
}  // namespace

bool QtFileDialog::Show(bool save) {
  // A fresh dialog each time, started at the kept name: the dialog's own
  // state (a half-typed name after a cancel) never leaks into the next use.
  QPointer<QFileDialog> dialog = new QFileDialog(parent_ ? parent_ : QApplication::activeWindow());
  dialog->setObjectName(QStringLiteral("cmd_main"));
  dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog->setNameFilters(filters_);
  // "*.jpg" finds "photo.JPG" as well.
  dialog->setFilter(dialog->filter() & ~QDir::CaseSensitive);
  if (!file_name_.isEmpty()) dialog->selectFile(file_name_);
  QSize size = shown_file_dialog_size;
  if (!size.isValid()) {
    size = dialog->sizeHint().expandedTo(QSize(820, 520));
    if (const QScreen* screen = dialog->screen())
      size = size.boundedTo(screen->availableGeometry().size() * 0.9);
  }
  dialog->resize(size);
  // The detail view's size, type and date whole, the name taking the rest.
  if (auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
    QHeaderView* header = details->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
  }
  const bool chosen = dialog->exec() == QDialog::Accepted && dialog && !dialog->selectedFiles().isEmpty();
  if (!dialog) return false;
  shown_file_dialog_size = dialog->size();
  if (chosen) file_name_ = dialog->selectedFiles().constFirst();
  delete dialog;
  return chosen;
}

}  // namespace tessary
