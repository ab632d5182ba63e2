// Tessary, the desktop program: the main window, with the picture named on
// the command line (if any) chosen and loaded, or the job file opened.

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Nothing to show the window on: no X or Wayland display, and no platform
// asked of Qt (QT_QPA_PLATFORM, -platform). Qt would abort with a core.
bool NoDisplay(int argc, char** argv) {
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  if (set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM")) return false;
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
    if (std::strncmp(argv[i], "-platform", 9) == 0 || std::strncmp(argv[i], "--platform", 10) == 0)
      return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Killed or logged out mid-job, the program leaves no temporary behind.
  tessary::RemoveTemporariesOnSignals(nullptr);
  // Help and version need no display.
  const tessary::DesktopCommandLine early = tessary::ReadEarlyOptions(argc, argv);
  if (early.exit_code) return Finish(early);
  if (NoDisplay(argc, argv)) {
    std::fputs(
        "tessary: there is no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
        "tessary-batch runs a job without one; see tessary-batch --help.\n",
        stderr);
    return 1;
  }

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
