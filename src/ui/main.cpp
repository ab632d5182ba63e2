// Tessary, the desktop program: the main window, with the picture named on
// the command line (if any) chosen and loaded.

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <filesystem>

#include "platform/temporaries.h"
#include "platform/text_output.h"
#include "ui/command_line.h"
#include "ui/main_window.h"
#include "ui/qt_platform.h"

namespace {

int Finish(const tessary::DesktopCommandLine& command_line) {
  std::fputs(command_line.out_text.c_str(), stdout);
  std::fputs(command_line.err_text.c_str(), stderr);
  return *command_line.exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  // Killed or logged out mid-job, the program leaves no temporary behind.
  tessary::RemoveTemporariesOnSignals(nullptr);
  // Help and version need no display.
  const tessary::DesktopCommandLine early = tessary::ReadEarlyOptions(argc, argv);
  if (early.exit_code) return Finish(early);

  QApplication app(argc, argv);  // takes Qt's own options out of argv
  QApplication::setApplicationName(QStringLiteral("Tessary"));
  QApplication::setApplicationVersion(QStringLiteral(TESSARY_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral("org.tessary.Tessary"));
  // The folder as bytes: a name that is not UTF-8 cannot go through a QString.
  const tessary::DesktopCommandLine command_line =
      tessary::ReadCommandLine(argc, argv, std::filesystem::current_path().native());
  if (command_line.exit_code) return Finish(command_line);

  tessary::QtMessages messages;
  tessary::QtEventPass events;
  tessary::FileOutput output;
  tessary::QtFileDialog dialog;
  tessary::QtFileDialog job_dialog, check_dialog;
  tessary::MainWindow window({messages, events, dialog, output});
  window.SetJobDialog(&job_dialog);
  window.SetCheckDialog(&check_dialog);
  QApplication::setWindowIcon(window.windowIcon());
  window.Start();
  if (command_line.file) window.OpenGiven(*command_line.file);
  return app.exec();
}
