// Tessary, the desktop program: the main window and nothing before it.

#include <QApplication>
#include <QIcon>

#include "platform/temporaries.h"
#include "platform/text_output.h"
#include "ui/main_window.h"
#include "ui/qt_platform.h"

int main(int argc, char** argv) {
  // Killed or logged out mid-job, the program leaves no temporary behind.
  tessary::RemoveTemporariesOnSignals(nullptr);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tessary"));

  tessary::QtMessages messages;
  tessary::QtEventPass events;
  tessary::FileOutput output;
  tessary::QtFileDialog dialog;
  tessary::QtFileDialog job_dialog;
  tessary::MainWindow window({messages, events, dialog, output});
  window.SetJobDialog(&job_dialog);
  QApplication::setWindowIcon(window.windowIcon());
  window.Start();
  return app.exec();
}
