#pragma once

// The desktop program's implementations of the platform interfaces.

#include <QString>
#include <QStringList>
#include <memory>
#include <string>

#include "platform/file_dialog.h"
#include "platform/messages.h"

class QFileDialog;
class QWidget;

namespace tessary {

inline constexpr const char* kMessageTitle = "Tessary";

// A modal box titled "Tessary" with the text, a single OK button and no icon,
// over the active window.
class QtMessages final : public MessageSink {
 public:
  void Show(const Message& message) override;
};

// Runs every pending window event once.
class QtEventPass final : public EventPass {
 public:
  void Run() override;
};

// "Jpeg Files (*.jpg)|*.jpg|..." as the dialog's list of filters: each
// description, with its pattern added in brackets unless it already ends so.
QStringList NameFilters(const std::string& filter);

// The file system's bytes for a path the dialog gives as text. Qt shows a
// name that is not UTF-8 with replacement characters and cannot turn it
// back; the folder's entry that shows as the same text is taken instead.
std::string FileSystemBytes(const QString& path);

// One file dialog kept for the life of the window; its file name is never
// cleared, so each use starts at the name chosen last.
class QtFileDialog final : public FileDialog {
 public:
  explicit QtFileDialog(QWidget* parent = nullptr);
  ~QtFileDialog() override;

  void SetFilter(const std::string& filter) override;
  bool ShowOpen() override;
  bool ShowSave() override;
  std::string FileName() const override;
  void SetFileName(const std::string& path) override;

 private:
  bool Show(bool save);

  QWidget* parent_;
  QStringList filters_;
  QString file_name_;
};

}  // namespace tessary
