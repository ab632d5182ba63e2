#pragma once

// The real main window on a recording platform: message boxes become a
// list, the file dialog answers from a script, and the load's event pass
// runs the real pending events, with a hook for what a user would do
// meanwhile. Jobs run on the window's worker thread; a test waits for one
// with WaitForJob, doing what a user would meanwhile.

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QString>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fakes.h"
#include "platform/file_dialog.h"
#include "platform/text_output.h"
#include "ui/main_window.h"

namespace tessary::testing {

// Answers each ShowOpen / ShowSave from `answers`: a path is chosen, nothing
// is a cancel. Records every showing.
class ScriptedDialog final : public FileDialog {
 public:
  struct Showing {
    bool save;
    std::string filter;
    std::string starting_name;
  };

  void SetFilter(const std::string& filter) override { filter_ = filter; }
  bool ShowOpen() override { return Answer(false); }
  bool ShowSave() override { return Answer(true); }
  std::string FileName() const override { return name_; }
  void SetFileName(const std::string& path) override { name_ = path; }

  std::deque<std::optional<std::string>> answers;
  std::vector<Showing> shown;

 private:
  bool Answer(bool save) {
    shown.push_back({save, filter_, name_});
    std::optional<std::string> answer;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    if (answer) name_ = *answer;
    return answer.has_value();
  }

  std::string filter_, name_;
};

// Runs the pending window events, after calling `hook` (when set). Only
// the load runs a pass; jobs leave the window in its own event loop.
class HookedEvents final : public EventPass {
 public:
  void Run() override {
    ++runs;
    if (hook) hook();
    QCoreApplication::processEvents();
  }
  std::function<void()> hook;
  int runs = 0;
};

// Runs the window's events until no command runs, calling meanwhile (when
// set) after each batch of events while one does; the window's 100 ms timer
// makes a batch at least that often. False when the command has not ended
// within timeout_ms.
inline bool WaitForJob(const MainWindow& window, const std::function<void()>& meanwhile = nullptr,
                       int timeout_ms = 120000) {
  QElapsedTimer clock;
  clock.start();
  while (window.CommandRunning()) {
    if (clock.elapsed() > timeout_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (meanwhile && window.CommandRunning()) meanwhile();
  }
  return true;
}

struct Harness {
  RecordingMessages messages;
  HookedEvents events;
  ScriptedDialog dialog;
  FileOutput output;
  MainWindow window{{messages, events, dialog, output}};

  explicit Harness(bool start = true) {
    if (start) window.Start();
  }

  template <typename T>
  T* Find(const QString& name) const {
    return window.findChild<T*>(name);
  }
  QLineEdit* Field(int index) const { return Find<QLineEdit>(QStringLiteral("txt_bound_%1").arg(index)); }
  QCheckBox* Box(const char* array, int index) const {
    return Find<QCheckBox>(QStringLiteral("%1_%2").arg(QLatin1String(array)).arg(index));
  }
  QString LabelText(const QString& name) const { return Find<QLabel>(name)->text(); }
  QString StatusBarText() const { return Find<QStatusBar>(QStringLiteral("sbar"))->currentMessage(); }

  // Clicks the button and waits for the command it starts to end.
  void Click(const char* button) {
    Press(button);
    WaitForJob(window);
  }
  // Clicks the button and returns at once: a job it starts is running.
  void Press(const char* button) { Find<QPushButton>(QLatin1String(button))->click(); }
  void SetField(int index, const QString& text) { Field(index)->setText(text); }

  // Chooses path with the image browse button and loads it.
  void LoadPicture(const QString& path) {
    dialog.answers.push_back(path.toStdString());
    Click("cmd_browseimage");
    Click("Command1");
  }
  void ChooseOutFile(const QString& path) {
    dialog.answers.push_back(path.toStdString());
    Click("cmd_browseoutfile");
  }
  std::vector<std::string> TakeMessages() {
    std::vector<std::string> shown;
    shown.swap(messages.shown);
    return shown;
  }
};

// A picture with a different colour in every pixel, saved in the folder.
inline QString WritePicture(const QTemporaryDir& dir, const QString& name, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(
          x, y,
          qRgb((x * 255) / qMax(1, width - 1), (y * 255) / qMax(1, height - 1), (x * 7 + y * 13) % 256));
  const QString path = dir.filePath(name);
  image.save(path);
  return path;
}

inline QString WriteFlatPicture(const QTemporaryDir& dir, const QString& name, int width, int height,
                                QRgb colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  const QString path = dir.filePath(name);
  image.save(path);
  return path;
}

inline QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
  return file.readAll();
}

}  // namespace tessary::testing
