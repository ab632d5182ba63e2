#include "batch/batch_options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "model/field_table.h"
#include "model/message_catalogue.h"

namespace tessary {
namespace {

QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
// Back to bytes, each lone surrogate U+DC80 + byte that ArgumentsFromBytes
// made as its byte.
std::string S(const QString& text) {
  std::string bytes;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < 0xdc80 || c > 0xdcff || (i > 0 && text[i - 1].isHighSurrogate())) continue;
    bytes += QStringView(text).sliced(start, i - start).toUtf8().toStdString();
    bytes += static_cast<char>(c - 0xdc00);
    start = i + 1;
  }
  return bytes + QStringView(text).sliced(start).toUtf8().toStdString();
}

constexpr const char* kExitCodesHelp =
    "\n"
    "Exit codes:\n"
    "  0  the job ran and wrote its files with no warning\n"
    "  1  the job was refused or failed, or warned under --strict: no file was created or replaced,\n"
    "     every existing file is as it was (but a toolpath going to stdout, a FIFO or a device may\n"
    "     have received part of its text before the failure)\n"
    "  2  a usage error\n"
    "  3  the files were written, but a warning was shown (cutter compensation was skipped)\n"
    "  129, 130, 143  stopped by SIGHUP, Ctrl-C (SIGINT) or SIGTERM: the job's temporary files are\n"
    "     removed, every existing file is as it was\n";

QString Usage() {
  return "Usage: tessary-batch --image PATH [--out PATH|-] [--lines PATH|none] [--heights PATH] [--preview PATH] [options]\n"
         "Try 'tessary-batch --help' for the list of options.\n";
}

// The file a path names once links, "." and ".." are resolved; for a file
// not there yet, its folder resolved and the name appended.
std::filesystem::path Resolved(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return std::filesystem::path(path).lexically_normal();
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal() : resolved;
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a == b) return true;
  std::error_code error;  // two names of one file (a hard link)
  return std::filesystem::equivalent(a, b, error) && !error;
}

// The first two of the job's files that are one file, as "--a and --b";
// empty when every file is its own. Writing one would overwrite the other
// (or the picture being read).
QString SharedFile(const BatchJob& job) {
  std::vector<std::pair<QString, std::string>> files;
  files.emplace_back("--image", job.fields.pic_name);
  // "-" (standard output) stays in, so that no other file may be "-" too.
  if (!job.fields.out_file.empty()) files.emplace_back("--out", job.fields.out_file);
  if (job.line_path) {
    if (!job.line_path->empty()) files.emplace_back("--lines", *job.line_path);
  } else if (!job.fields.out_file.empty() && job.fields.out_file != "-") {
    files.emplace_back("the line file of --out", job.fields.out_file + ".cdl");
  }
  if (!job.heights_path.empty()) files.emplace_back("--heights", job.heights_path);
  if (!job.preview_path.empty()) files.emplace_back("--preview", job.preview_path);
  std::vector<std::filesystem::path> resolved;
  for (const auto& file : files) resolved.push_back(Resolved(file.second));
  for (std::size_t i = 0; i < files.size(); ++i)
    for (std::size_t j = i + 1; j < files.size(); ++j)
      if (SameFile(resolved[i], resolved[j])) return files[i].first + " and " + files[j].first;
  return {};
}

}  // namespace

QStringList ArgumentsFromBytes(int argc, const char* const* argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) {
    const std::string_view bytes(argv[i]);
    QString text;
    std::size_t start = 0, at = 0;
    while (at < bytes.size()) {
      const std::size_t length = Utf8CharLength(bytes, at);
      if (length != 0) {
        at += length;
        continue;
      }
      text += Q(bytes.substr(start, at - start));
      text += QChar(static_cast<char16_t>(0xdc00 + static_cast<unsigned char>(bytes[at])));
      start = ++at;
    }
    arguments.push_back(text + Q(bytes.substr(start)));
  }
  return arguments;
}

BatchOptions ParseBatchOptions(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Turns a picture into a relief toolpath and its line file, as the desktop program does.\n"
      "Each field option takes the field's text exactly as typed into the window.");
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help({"h", "help"}, "Show this help.");
  const QCommandLineOption version({"v", "version"}, "Show the version.");
  const QCommandLineOption image("image", "The picture (JPEG, BMP, PNG, ...). Required.", "PATH");
  const QCommandLineOption out(
      "out",
      "The toolpath file to write; the line file is PATH.cdl unless --lines says otherwise. '-' writes the "
      "toolpath to standard output, with no line file unless --lines names one, and prints \"posting "
      "complete\" and every other message to standard error. A device or a FIFO is written into as it is, "
      "never replaced.",
      "PATH");
  const QCommandLineOption lines(
      "lines", "The line file to write, in place of the one --out names; 'none' writes no line file.", "PATH");
  const QCommandLineOption heights("heights", "Write the final grid as CSV (i,j,x,y,z).", "PATH");
  const QCommandLineOption preview("preview", "Write the heightmap preview as a PNG.", "PATH");
  const QCommandLineOption strict(
      "strict",
      "Refuse a job that shows a warning (cutter compensation skipped): the warning is printed, nothing is "
      "written and the exit code is 1.");
  parser.addOption(help);
  parser.addOption(version);
  parser.addOption(image);
  parser.addOption(out);
  parser.addOption(lines);
  parser.addOption(heights);
  parser.addOption(preview);
  parser.addOption(strict);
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

  // The cutter and the heights from the picture.
  const QCommandLineOption tool(
      "tool",
      "The cutter that \"Use Cutter Comp.\" compensates for, by its real sizes (angles in degrees): ball "
      "(the default: a ball whose RADIUS is --cutter-dia), ball:DIA, flat:DIA (flat end mill), "
      "bull:DIA:CORNER (bull-nose, CORNER its corner radius), vbit:DIA:ANGLE[:TIP] (V-bit, ANGLE the "
      "included angle, TIP the width of a flat tip, 0 for a pointed one) or "
      "taper:TIP_RADIUS:ANGLE:DIA (tapered ball-nose, ANGLE the taper per side).",
      "SHAPE");
  const QCommandLineOption precise_heights(
      "precise-heights",
      "Take the heights of a picture with 16 bits a channel (PNG, TIFF) from all 65,536 levels, not 256.");
  const QCommandLineOption area_sampling(
      "area-sampling",
      "Give each grid point the mean colour of the pixels its cell covers, not the one pixel at its "
      "position.");
  parser.addOption(tool);
  parser.addOption(precise_heights);
  parser.addOption(area_sampling);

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
  // A path option given empty would name no file: the folder itself, or
  // nothing written at all, is never what was meant.
  for (const QCommandLineOption* option : {&image, &out, &lines, &heights, &preview}) {
    const QString name = option->names().first();
    if (parser.isSet(*option) && parser.value(*option).isEmpty())
      return usage_error("--" + name + " needs a path, not an empty one");
  }

  BatchJob& job = result.job;
  job.fields.pic_name = S(parser.value(image));
  job.fields.out_file = S(parser.value(out));
  job.heights_path = S(parser.value(heights));
  job.preview_path = S(parser.value(preview));
  job.strict = parser.isSet(strict);
  if (parser.isSet(lines)) {
    if (!parser.isSet(out)) return usage_error("--lines needs --out");
    job.line_path = parser.value(lines) == "none" ? std::string() : S(parser.value(lines));
  } else if (job.fields.out_file == "-") {
    job.line_path = std::string();
  }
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
  if (parser.isSet(tool)) {
    std::string error;
    const std::optional<ToolSetting> setting = ParseToolSetting(S(parser.value(tool)), error);
    if (!setting) return usage_error("--tool: " + QString::fromStdString(error));
    job.tool = *setting;
  }
  job.precise_heights = parser.isSet(precise_heights);
  job.area_sampling = parser.isSet(area_sampling);
  if (const QString shared = SharedFile(job); !shared.isEmpty())
    return usage_error(shared + " name the same file");
  return result;
}

}  // namespace tessary
