#include "ui/qt_platform.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

namespace tessary {

void QtMessages::Show(const Message& message) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kMessageTitle),
                  QString::fromStdString(message.text), QMessageBox::Ok, QApplication::activeWindow());
  box.setObjectName(QStringLiteral("message"));
  box.setTextFormat(Qt::PlainText);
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
std::string QtFileDialog::FileName() const { return QFile::encodeName(file_name_).toStdString(); }

bool QtFileDialog::Show(bool save) {
  // A fresh dialog each time, started at the kept name: the dialog's own
  // state (a half-typed name after a cancel) never leaks into the next use.
  QPointer<QFileDialog> dialog = new QFileDialog(parent_ ? parent_ : QApplication::activeWindow());
  dialog->setObjectName(QStringLiteral("cmd_main"));
  dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog->setNameFilters(filters_);
  if (!file_name_.isEmpty()) dialog->selectFile(file_name_);
  const bool chosen = dialog->exec() == QDialog::Accepted && dialog && !dialog->selectedFiles().isEmpty();
  if (chosen) file_name_ = dialog->selectedFiles().constFirst();
  delete dialog;
  return chosen;
}

}  // namespace tessary
