// The batch option parser on any command line: the input, split at zero
// bytes, is the argument list after the program name. Whatever it is, the
// parser answers with a job, a usage error (exit 2, the usage on stderr) or
// the help or version text (exit 0 on stdout), and a job's field texts are
// their defaults or texts the command line gave.

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>

#include "batch/batch_options.h"
#include "fuzz_check.h"
#include "model/job_settings.h"

namespace {

using tessary::fuzz::Escaped;

std::string Joined(const QStringList& arguments) {
  std::string all;
  for (const QString& a : arguments) all += "[" + Escaped(a.toStdString()) + "] ";
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QStringList arguments{"tessary-batch"};
  std::string current;
  for (std::size_t k = 0; k <= size; ++k) {
    if (k == size || data[k] == 0) {
      arguments << QString::fromUtf8(current.data(), static_cast<qsizetype>(current.size()));
      current.clear();
    } else {
      current += static_cast<char>(data[k]);
    }
  }
  if (arguments.size() > 64) return 0;
  const std::string line = Joined(arguments);
  const std::string given = arguments.join(QChar(0)).toStdString();

  const tessary::BatchOptions options = tessary::ParseBatchOptions(arguments);
  if (options.outcome == tessary::BatchOptions::kExit) {
    if (options.exit_code == 2) {
      FUZZ_CHECK(options.err_text.rfind("tessary-batch: ", 0) == 0, line);
      FUZZ_CHECK(options.err_text.find("Usage: tessary-batch") != std::string::npos, line);
      FUZZ_CHECK(options.out_text.empty(), line);
    } else {
      FUZZ_CHECK(options.exit_code == 0, line + " exit " + std::to_string(options.exit_code));
      FUZZ_CHECK(!options.out_text.empty() && options.err_text.empty(), line);
    }
    return 0;
  }
  FUZZ_CHECK(options.exit_code == 0 && options.err_text.empty() && options.out_text.empty(), line);
  const tessary::FieldValues& fields = options.job.fields;
  for (int i = 0; i < tessary::kFieldCount; ++i) {
    const std::string& text = fields.bound[i];
    FUZZ_CHECK(text == tessary::FieldDefault(i) || given.find(text) != std::string::npos,
               line + " field " + std::to_string(i) + " \"" + Escaped(text) + "\"");
  }
  FUZZ_CHECK(given.find(fields.pic_name) != std::string::npos, line);
  FUZZ_CHECK(given.find(fields.out_file) != std::string::npos, line);
  for (char which : options.job.normalize) FUZZ_CHECK(which == 'h' || which == 'w', line);
  return 0;
}
