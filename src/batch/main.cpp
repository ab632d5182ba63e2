// tessary-batch: the desktop program's job from the command line.

#include <QCoreApplication>
#include <QtGlobal>
#include <cstdio>

#include "batch/batch_options.h"
#include "batch/batch_run.h"
#include "platform/text_output.h"

// stderr carries the window's messages and nothing else: the decoders' own
// chatter ("JPEG datastream contains no image") is dropped.
void DropQtMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

int main(int argc, char** argv) {
  qInstallMessageHandler(DropQtMessages);
  QCoreApplication app(argc, argv);  // for the picture format plugins
  tessary::BatchOptions options = tessary::ParseBatchOptions(tessary::ArgumentsFromBytes(argc, argv));
  if (options.outcome == tessary::BatchOptions::kExit) {
    std::fputs(options.out_text.c_str(), stdout);
    std::fputs(options.err_text.c_str(), stderr);
    return options.exit_code;
  }
  tessary::EndBatchOnSignals();
  tessary::FileOutput output;
  return tessary::RunBatchJob(std::move(options.job), stdout, stderr, output);
}
