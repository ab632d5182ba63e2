#include "batch/batch_options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include "model/job_settings.h"

namespace tessary {
namespace {

// Option names of txt_bound(0) ... txt_bound(12).
const char* const kFieldOptions[kFieldCount] = {
    "left-x",    "bottom-y", "width",   "height",    "z-clearance", "z-stock-top", "z-bottom",
    "horz-cuts", "vert-cuts", "max-dip", "max-rise", "feed-rate",   "cutter-dia"};
const char* const kColorOptions[kColorBoxCount] = {"invert-red", "invert-green", "invert-blue",
                                                   "ignore-red", "ignore-green", "ignore-blue"};
const char* const kFilterOptions[kFilterBoxCount] = {"height-squared", "invert", "top-bottom-amp",
                                                     "height-rooted"};
const char* const kDirOptions[kDirBoxCount] = {"cut-up", "cut-down", "cut-left", "cut-right"};

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string S(const QString& text) { return text.toStdString(); }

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
  for (int i = 0; i < kFieldCount; ++i)
    parser.addOption(QCommandLineOption(
        kFieldOptions[i], Q(FieldCaption(i)) + " (default \"" + Q(FieldDefault(i)) + "\")", "TEXT"));
  for (int i = 0; i < kColorBoxCount; ++i) parser.addOption({kColorOptions[i], "Tick \"" + Q(ColorCaption(i)) + "\"."});
  parser.addOption({kDirOptions[kCutUp], "Tick \"Cut up\" (ticked by default)."});
  parser.addOption({"no-cut-up", "Untick \"Cut up\"."});
  for (int i = kCutDown; i < kDirBoxCount; ++i)
    parser.addOption({kDirOptions[i], "Tick \"" + Q(DirCaption(i)) + "\"."});
  for (int i = 0; i < kFilterBoxCount; ++i)
    parser.addOption({kFilterOptions[i], "Tick \"" + Q(FilterCaption(i)) + "\"."});
  parser.addOption({"cutter-comp", "Tick \"" + Q(kCutterCompCaption) + "\" (the radius is --cutter-dia)."});
  parser.addOption({"normalize-height", "Press \"Normalize Height\" once the picture is loaded."});
  parser.addOption({"normalize-width", "Press \"Normalize Width\" once the picture is loaded."});

  BatchOptions result;
  auto usage_error = [&](const QString& error) {
    result.outcome = BatchOptions::kExit;
    result.exit_code = 2;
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
    result.out_text = S(text);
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
  for (int i = 0; i < kFieldCount; ++i)
    if (parser.isSet(kFieldOptions[i])) job.fields.bound[i] = S(parser.value(kFieldOptions[i]));
  for (int i = 0; i < kColorBoxCount; ++i) job.fields.color[i] = parser.isSet(kColorOptions[i]);
  for (int i = 0; i < kFilterBoxCount; ++i) job.fields.filter[i] = parser.isSet(kFilterOptions[i]);
  for (int i = kCutDown; i < kDirBoxCount; ++i) job.fields.dir[i] = parser.isSet(kDirOptions[i]);
  job.fields.cutter_comp = parser.isSet("cutter-comp");
  // The last of --cut-up and --no-cut-up wins; "Cut up" starts ticked.
  for (const QString& name : parser.optionNames()) {
    if (name == "cut-up") job.fields.dir[kCutUp] = true;
    if (name == "no-cut-up") job.fields.dir[kCutUp] = false;
    if (name == "normalize-height") job.normalize.push_back('h');
    if (name == "normalize-width") job.normalize.push_back('w');
  }
  return result;
}

}  // namespace tessary
