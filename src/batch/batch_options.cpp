#include "batch/batch_options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <map>

#include "model/field_table.h"

namespace tessary {
namespace {

QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
std::string S(const QString& text) { return text.toStdString(); }

constexpr const char* kExitCodesHelp =
    "\n"
    "Exit codes:\n"
    "  0  the job ran and wrote its files with no warning\n"
    "  1  the job was refused or failed: nothing was written, every existing file is as it was\n"
    "  2  a usage error\n"
    "  3  the files were written, but a warning was shown (cutter compensation was skipped)\n";

QString Usage() {
  return "Usage: tessary-batch --image PATH [--out PATH] [--heights PATH] [--preview PATH] [options]\n"
         "Try 'tessary-batch --help' for the list of options.\n";
}

}  // namespace

BatchOptions ParseBatchOptions(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Turns a picture into a relief toolpath and its line file, as the desktop program does.\n"
      "Each field option takes the field's text exactly as typed into the window.");
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help({"h", "help"}, "Show this help.");
  const QCommandLineOption version({"v", "version"}, "Show the version.");
  const QCommandLineOption image("image", "The picture (JPEG, BMP, PNG, ...). Required.", "PATH");
  const QCommandLineOption out("out", "The toolpath file to write; the line file is PATH.cdl.", "PATH");
  const QCommandLineOption heights("heights", "Write the final grid as CSV (i,j,x,y,z).", "PATH");
  const QCommandLineOption preview("preview", "Write the heightmap preview as a PNG.", "PATH");
  parser.addOption(help);
  parser.addOption(version);
  parser.addOption(image);
  parser.addOption(out);
  parser.addOption(heights);
  parser.addOption(preview);
  for (const FieldEntry& entry : kFieldTable) {
    if (entry.group == FieldGroup::kBound) {
      parser.addOption(QCommandLineOption(
          Q(entry.option), Q(entry.caption) + " (default \"" + Q(entry.default_text) + "\")", "TEXT"));
      continue;
    }
    const QString note = entry.ticked ? QStringLiteral("ticked by default") : Q(entry.option_note);
    parser.addOption({Q(entry.option),
                      "Tick \"" + Q(entry.caption) + "\"" + (note.isEmpty() ? "" : " (" + note + ")") + "."});
    if (!entry.untick_option.empty())
      parser.addOption({Q(entry.untick_option), "Untick \"" + Q(entry.caption) + "\"."});
  }
  parser.addOption({"normalize-height", "Press \"Normalize Height\" once the picture is loaded."});
  parser.addOption({"normalize-width", "Press \"Normalize Width\" once the picture is loaded."});

  BatchOptions result;
  auto usage_error = [&](const QString& error) {
    result.outcome = BatchOptions::kExit;
    result.exit_code = kExitUsage;
    result.err_text = S("tessary-batch: " + error + "\n" + Usage());
    return result;
  };
  if (!parser.parse(arguments)) return usage_error(parser.errorText());
  if (!parser.positionalArguments().isEmpty())
    return usage_error("unexpected argument '" + parser.positionalArguments().first() + "'");
  if (parser.isSet(help)) {
    result.outcome = BatchOptions::kExit;
    // Qt names the program by the path it was started with; the usage line
    // names it as the user types it.
    QString text = parser.helpText();
    text.replace(0, text.indexOf('\n') + 1, Usage().section('\n', 0, 0) + '\n');
    result.out_text = S(text) + kExitCodesHelp;
    return result;
  }
  if (parser.isSet(version)) {
    result.outcome = BatchOptions::kExit;
    result.out_text = "tessary-batch " TESSARY_VERSION "\n";
    return result;
  }
  if (!parser.isSet(image)) return usage_error("--image PATH is required");

  BatchJob& job = result.job;
  job.fields.pic_name = S(parser.value(image));
  job.fields.out_file = S(parser.value(out));
  job.heights_path = S(parser.value(heights));
  job.preview_path = S(parser.value(preview));
  // The field options in the order given, so the last of --cut-up and
  // --no-cut-up wins and a field given twice keeps its last text.
  std::map<QString, qsizetype> given;
  for (const QString& name : parser.optionNames()) {
    if (name == "normalize-height") job.normalize.push_back('h');
    if (name == "normalize-width") job.normalize.push_back('w');
    const std::string option = S(name);
    const FieldEntry* entry = FindFieldOption(option);
    if (entry == nullptr) continue;
    const std::string value =
        entry->group == FieldGroup::kBound ? S(parser.values(name).at(given[name]++)) : "";
    ApplyFieldOption(job.fields, option, value);
  }
  return result;
}

}  // namespace tessary
