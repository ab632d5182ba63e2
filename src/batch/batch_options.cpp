/*
 * Turns a command line into a BatchJob, or into a text and an exit code when there is nothing to
 * run. ArgumentsFromBytes makes the raw arguments into Qt strings that can carry bytes that are
 * not UTF-8, and S turns such strings back into the same bytes. ParseBatchOptions declares the
 * options, loads the job file if one is named, then lays the given options over it; three option
 * structs each declare and read a group of their own. The comparisons between paths come near the
 * end, once the paths are settled. Nothing here posts, simulates or writes a file.
 */
#include "batch/batch_options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <cmath>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "model/field_table.h"
#include "model/job_file.h"
#include "model/message_catalogue.h"
#include "posting/post_out.h"
#include "simulation/job_extras.h"

namespace tessary {
namespace {

// The length goes along because a string_view need not end in a zero byte.
QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
// Back to bytes, each lone surrogate U+DC80 + byte that ArgumentsFromBytes
// made as its byte.
std::string S(const QString& text) {
  // Ordinary text is encoded in whole runs between the escaped bytes; start is the first unit not
  // yet written out.
  std::string bytes;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    // A low surrogate after a high one is half of a real character and no escaped byte: U+10080 is
    // the pair D800 DC80, and without this test its second half would come out as the byte 0x80.
    if (c < 0xdc80 || c > 0xdcff || (i > 0 && text[i - 1].isHighSurrogate())) continue;
    bytes += QStringView(text).sliced(start, i - start).toUtf8().toStdString();
    // Undoes the offset added in ArgumentsFromBytes: U+DCE9 gives the byte 0xE9.
    bytes += static_cast<char>(c - 0xdc00);
    start = i + 1;
  }
  return bytes + QStringView(text).sliced(start).toUtf8().toStdString();
}

// Added after Qt's own help text. The last three codes are 128 plus the signal's number: 1 for
// SIGHUP, 2 for SIGINT, 15 for SIGTERM.
constexpr const char* kExitCodesHelp =
    "\n"
    "Exit codes:\n"
    "  0  the job ran and wrote its files with no warning\n"
    "  1  the job was refused or failed, or warned under --strict: no file was created or replaced,\n"
    "     every existing file is as it was (but a toolpath going to stdout, a FIFO or a device may\n"
    "     have received part of its text before the failure)\n"
    "  2  a usage error\n"
    "  3  the files were written, but a warning was shown (cutter compensation was skipped, or the\n"
    "     simulation found gouges deeper than the tolerance or rapid moves that cut the stock)\n"
    "  129, 130, 143  stopped by SIGHUP, Ctrl-C (SIGINT) or SIGTERM: the job's temporary files are\n"
    "     removed, every existing file is as it was\n";

// The first line also stands in for the first line of Qt's help text, so the whole synopsis has to
// stay on one line.
QString Usage() {
  return "Usage: tessary-batch --image PATH [--out PATH|-] [--lines PATH|none] [--heights PATH] [--preview PATH] [options]\n"
         "Try 'tessary-batch --help' for the list of options.\n";
}

// The file a path names once links, "." and ".." are resolved; for a file
// not there yet, its folder resolved and the name appended.
std::filesystem::path Resolved(const std::string& path) {
  // The error_code overloads are used so that a bad path gives a result and not an exception. When
  // the file system cannot answer, the path is tidied as text alone, with links left unresolved.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return std::filesystem::path(path).lexically_normal();
  // Made absolute first, since a relative path with no existing part could stay relative here and
  // would then not equal the absolute name of the same file.
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal() : resolved;
}

// Equal names settle it even for files that do not exist yet. Otherwise the file system is asked,
// and an error, as when a file is missing, counts as two different files.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a == b) return true;
  std::error_code error;  // two names of one file (a hard link)
  return std::filesystem::equivalent(a, b, error) && !error;
}

// The first two of the job's files that are one file, as "--a and --b";
// empty when every file is its own. Writing one would overwrite the other
// (or the picture being read).
QString SharedFile(const BatchJob& job) {
  // Each entry pairs the words for the message with a path. The picture goes in first, so a clash
  // with it is reported as "--image and ...".
  std::vector<std::pair<QString, std::string>> files;
  files.emplace_back("--image", job.fields.pic_name);
  // "-" for --out is standard output, not a file; ParseBatchOptions
  // refuses "-" for every other file. A check posts nothing: the toolpath
  // a job file names, its line file and its roughing are not written then.
  const bool posts = job.simulation.check_path.empty();
  const bool out_file = posts && !job.fields.out_file.empty() && job.fields.out_file != "-";
  if (out_file) files.emplace_back("--out", job.fields.out_file);
  // line_path has three states: unset means the default name beside --out, set but empty means no
  // line file, and any other text is the path itself.
  if (posts && job.line_path) {
    if (!job.line_path->empty()) files.emplace_back("--lines", *job.line_path);
  } else if (out_file) {
    files.emplace_back("the line file of --out", job.fields.out_file + ".cdl");
  }
  if (!job.heights_path.empty()) files.emplace_back("--heights", job.heights_path);
  if (!job.preview_path.empty()) files.emplace_back("--preview", job.preview_path);
  if (!job.simulation.report_path.empty() && job.simulation.report_path != "-")
    files.emplace_back("--report", job.simulation.report_path);
  if (!job.simulation.render_path.empty()) files.emplace_back("--render", job.simulation.render_path);
  if (!job.simulation.check_path.empty()) files.emplace_back("--check", job.simulation.check_path);
  // These names are derived from --out and never typed, so a clash with them, say a picture or
  // preview named like the roughing file, is easy to overlook. The roughing line file takes its
  // name from the roughing toolpath even when --lines names another file for the finishing pass.
  if (out_file && job.roughing.rough) {
    const std::string rough = RoughPathFor(job.fields.out_file);
    files.emplace_back("the roughing toolpath of --out", rough);
    if (!job.line_path || !job.line_path->empty())
      files.emplace_back("the roughing line file of --out", rough + ".cdl");
  }
  // Kept in step with files, so one index serves both, and each path is resolved once and not
  // again for each pair.
  std::vector<std::filesystem::path> resolved;
  for (const auto& file : files) resolved.push_back(Resolved(file.second));
  // Compares each pair once and stops at the first match, so one clash is reported at a time.
  for (std::size_t i = 0; i < files.size(); ++i)
    for (std::size_t j = i + 1; j < files.size(); ++j)
      if (SameFile(resolved[i], resolved[j])) return files[i].first + " and " + files[j].first;
  return {};
}

// The stock simulation's options, kept together.
struct SimulationOptionSet {
  QCommandLineOption simulate{"simulate",
                              "Simulate the toolpath after posting: sweep the cutter (--tool) through the stock along "
                              "every move and compare the stock with the relief (the heights after the filters, "
                              "before compensation). Prints the report to standard error."};
  QCommandLineOption report{
      "report",
      "Write the simulation's report as JSON (implies --simulate). '-' writes it to standard "
      "output, and every message to standard error.",
      "PATH"};
  QCommandLineOption render{
      "render", "Write a shaded picture of the simulated stock as a PNG (implies --simulate).", "PATH"};
  QCommandLineOption check{
      "check",
      "Simulate this G-code file against the job's relief instead of posting (implies "
      "--simulate; not with --out or --lines). It may hold G0, G1, G4, G20, G21, G90, X, Y, Z, "
      "F, M, S, comments, and the modes of other programs' headers that straight moves do "
      "not depend on (G17, G40, G43, G49, G54, G61, G64, G80, ..., one T); a move of Z alone "
      "home or to the machine's Z0 (G28 G91 Z0, G53 G0 Z0) is a retract; anything else "
      "(arcs, relative moves, a second tool, ...) is refused with its line. '-' reads it from "
      "standard input.",
      "FILE.nc"};
  // The default stands in the help text alone and is not given to Qt. Without the option Read
  // leaves the value that the job already holds, so text and initial value have to agree; the same
  // goes for the numeric options below.
  QCommandLineOption tolerance{"gouge-tolerance",
                               "Stock below the relief by more than this is a gouge (default 0.001).", "LENGTH"};
  QCommandLineOption resolution{
      "sim-resolution",
      "Stock cells per grid step on each axis, 2 to 16 (default 4); fewer when the stock would need more than "
      "256 MiB.",
      "N"};
  QCommandLineOption accel{"accel", "The machine's acceleration in mm/s^2, one value or X,Y,Z (default 10).",
                           "A"};
  QCommandLineOption max_rate{"max-rate", "The machine's highest rate in mm/min, one value or X,Y,Z (default 500).",
                              "RATE"};
  QCommandLineOption junction{"junction-deviation",
                              "The junction deviation in mm that sets the speed through corners (default 0.01).",
                              "MM"};
  QCommandLineOption rapid{"rapid-rate",
                           "The rate of rapids in mm/min for the time from length and feed (default 500).", "RATE"};

  // Must run before the parser parses, and on the same object that Read is later called on. Read
  // also asks for "out" and "lines" by name, which ParseBatchOptions adds.
  void AddTo(QCommandLineParser& parser) const {
    for (const QCommandLineOption* option :
         {&simulate, &report, &render, &check, &tolerance, &resolution, &accel, &max_rate, &junction, &rapid})
      parser.addOption(*option);
  }

  // Fills job.simulation; an error's text when an option cannot be read.
  QString Read(const QCommandLineParser& parser, BatchJob& job) const {
    SimulationJob& sim = job.simulation;
    // An option that was not given also reads as empty text, so a path given empty has to be
    // caught here, before the two become alike.
    for (const QCommandLineOption* option : {&report, &render, &check})
      if (parser.isSet(*option) && parser.value(*option).isEmpty())
        return "--" + option->names().first() + " needs a path, not an empty one";
    sim.report_path = S(parser.value(report));
    sim.render_path = S(parser.value(render));
    sim.check_path = S(parser.value(check));
    // Standard input is read once, as any pipe is (./- names a file -).
    if (sim.check_path == "-") sim.check_path = "/dev/stdin";
    // Asking for a report, a picture or a check turns the simulation on without --simulate.
    sim.simulate = parser.isSet(simulate) || parser.isSet(report) || parser.isSet(render) || parser.isSet(check);
    if (parser.isSet(check) && (parser.isSet("out") || parser.isSet("lines")))
      return "--check simulates a file instead of posting, so it takes no --out or --lines";
    auto positive = [&](const QCommandLineOption& option, double& value, bool zero_allowed = false) -> QString {
      if (!parser.isSet(option)) return {};
      bool ok = false;
      value = parser.value(option).toDouble(&ok);
      if (!ok || !std::isfinite(value) || value < 0 || (!zero_allowed && value == 0))
        return "--" + option.names().first() +
               (zero_allowed ? " needs a number 0 or more" : " needs a number above 0") + ", not '" +
               parser.value(option) + "'";
      return {};
    };
    // One number serves all three axes: "10" gives 10, 10, 10 and "10,10,5" gives X, Y and Z their
    // own. "10,5" is refused by the count, and "10,,5" because its empty part is no number.
    auto per_axis = [&](const QCommandLineOption& option, double (&values)[3]) -> QString {
      if (!parser.isSet(option)) return {};
      const QStringList parts = parser.value(option).split(',');
      if (parts.size() != 1 && parts.size() != 3)
        return "--" + option.names().first() + " needs one number or three (X,Y,Z)";
      for (int axis = 0; axis < 3; ++axis) {
        bool ok = false;
        values[axis] = parts[parts.size() == 1 ? 0 : axis].toDouble(&ok);
        // Written as not above zero, so that a NaN would fail this test as well.
        if (!ok || !std::isfinite(values[axis]) || !(values[axis] > 0))
          return "--" + option.names().first() + " needs numbers above 0, not '" + parser.value(option) + "'";
      }
      return {};
    };
    // Each step runs only if those before it found nothing, so the first bad option in this order
    // is the one reported. The tolerance alone may be zero.
    QString error = positive(tolerance, sim.tolerance, true);
    if (error.isEmpty()) error = per_axis(accel, sim.machine.accel);
    if (error.isEmpty()) error = per_axis(max_rate, sim.machine.max_rate);
    if (error.isEmpty()) error = positive(junction, sim.machine.junction_deviation);
    if (error.isEmpty()) error = positive(rapid, sim.machine.rapid_rate);
    if (!error.isEmpty()) return error;
    if (parser.isSet(resolution)) {
      bool ok = false;
      sim.resolution = parser.value(resolution).toInt(&ok);
      // toInt refuses "4.5" outright and does not round it. The message spells out 2 and 16, so it
      // has to change along with the two constants.
      if (!ok || sim.resolution < kMinResolution || sim.resolution > kMaxResolution)
        return "--sim-resolution needs a whole number from 2 to 16, not '" + parser.value(resolution) + "'";
    }
    return {};
  }
};

// ---- The output options: dialect, units, feeds, spindle, tolerance ----

struct OutputOptions {
  // Dialect, units, dwell and tolerance give Qt a default text, so Read can parse their value
  // whether or not they were typed. Plunge feed and spindle have none and are read only when set.
  QCommandLineOption dialect{"dialect",
                             "The controller the toolpath is for: plain (the G-code of old: no units, feed, "
                             "start or end), linuxcnc, or grbl (GRBL 1.1, grblHAL, FluidNC). Default plain.",
                             "plain|linuxcnc|grbl", "plain"};
  QCommandLineOption units{"units",
                           "The unit the lengths are in, written as G20 or G21 (not plain). Default inch.",
                           "inch|mm", "inch"};
  QCommandLineOption plunge_feed{"plunge-feed",
                                 "The feed of each pass's first move down from the clearance, in units per "
                                 "minute (not plain). Default: the Feed Rate.",
                                 "FEED"};
  QCommandLineOption spindle{"spindle",
                             "Start the spindle at RPM (M3) before the first move, and stop it (M5) at the end "
                             "(not plain). Default: no spindle words.",
                             "RPM"};
  QCommandLineOption dwell{"dwell", "Seconds to wait once the spindle is started (not plain). Default 3.",
                           "SECONDS", "3"};
  QCommandLineOption tolerance{"tolerance",
                               "Leave out points along a pass where a straight move stays no lower than them "
                               "and at most T above: smaller files, at most T more material left. Default 0 "
                               "(every point).",
                               "T", "0"};

  void AddTo(QCommandLineParser& parser) const {
    for (const QCommandLineOption* o : {&dialect, &units, &plunge_feed, &spindle, &dwell, &tolerance})
      parser.addOption(*o);
  }

  // Fills settings; the usage error's text, or empty.
  QString Read(const QCommandLineParser& parser, OutputSettings& settings) const {
    const QString dialect_name = parser.value(dialect);
    // An unknown name ends the reading at once; settings filled before that point stay filled, and
    // the caller discards them with the job.
    if (auto d = DialectFromName(S(dialect_name)))
      settings.dialect = *d;
    else
      return "--dialect must be one of " + Q(kDialectNames) + ", not '" + dialect_name + "'";
    const QString units_name = parser.value(units);
    if (auto u = UnitsFromName(S(units_name)))
      settings.units = *u;
    else
      return "--units must be one of " + Q(kUnitsNames) + ", not '" + units_name + "'";
    double value = 0;
    if (parser.isSet(plunge_feed)) {
      // Number fills value before the range is tested. The range is written as "not inside", so a
      // NaN, which fails both comparisons, is refused too.
      if (!Number(parser.value(plunge_feed), value) || !(value > 0 && value <= kMostFeed))
        return "--plunge-feed needs a feed more than 0 and at most 32767, not '" + parser.value(plunge_feed) + "'";
      settings.plunge_feed = value;
    }
    // A speed of 0 is refused: running without spindle words is asked for by leaving the option
    // out.
    if (parser.isSet(spindle)) {
      bool ok = false;
      const int rpm = parser.value(spindle).toInt(&ok);
      if (!ok || rpm < 1 || rpm > kMostSpindleRpm)
        return "--spindle needs a whole number of revolutions per minute, 1 to 1000000, not '" +
               parser.value(spindle) + "'";
      settings.spindle_rpm = rpm;
    }
    // Runs without --dwell as well, when the text is the default "3", so dwell_seconds is set here
    // even for a job with no spindle.
    if (!Number(parser.value(dwell), value) || !(value >= 0 && value <= kMostDwellSeconds))
      return "--dwell needs 0 to 3600 seconds, not '" + parser.value(dwell) + "'";
    settings.dwell_seconds = value;
    if (!Number(parser.value(tolerance), value) || !(value >= 0 && value <= kMostTolerance))
      return "--tolerance needs a length of 0 to 1, not '" + parser.value(tolerance) + "'";
    settings.tolerance = value;
    return {};
  }

  // Blanks around the number are allowed, a decimal comma is not: " .5 " gives 0.5 and "0,5"
  // fails. Infinity and NaN can get through, so callers have to test the range.
  static bool Number(const QString& text, double& value) {
    bool ok = false;
    value = text.trimmed().toDouble(&ok);  // "." is the point whatever the locale
    return ok;
  }
};

// ---- end of the output options ----

// ---- Roughing and zig-zag finishing ----

struct RoughingOptions {
  QCommandLineOption zigzag{"zigzag",
                            "Zig-zag finishing: each pass runs the other way from the one before, and the cutter "
                            "goes over to the next pass along the edge of the part as low as clears the relief, "
                            "not up to the clearance. Off by default."};
  QCommandLineOption rough{
      "rough",
      "Also write a roughing toolpath, NAME-rough.nc for --out NAME.nc (NAME-rough.ngc for "
      "NAME.ngc, and so on), with its line file (NAME-rough.nc.cdl, none with --lines none), "
      "in the same dialect: layers no deeper than --step-down clear the stock down to the relief "
      "plus --stock-allowance. All the files are put in place together or none is. Off by default."};
  // The two --no- options exist because a job file can switch these settings on, and leaving out
  // --zigzag or --rough would not switch them off.
  QCommandLineOption no_zigzag{"no-zigzag",
                               "Finish one way only, though the job file (--job) asks for zig-zag."};
  QCommandLineOption no_rough{"no-rough",
                              "Write no roughing toolpath, though the job file (--job) asks for one."};
  QCommandLineOption tool{"rough-tool",
                          "The roughing cutter, in the forms of --tool. Default: a flat end mill of the finishing "
                          "cutter's diameter.",
                          "SHAPE"};
  QCommandLineOption step_down{"step-down",
                               "The deepest a roughing layer cuts below the one before, a length more than 0. "
                               "Default: half the roughing tool's diameter.",
                               "LENGTH"};
  QCommandLineOption stepover{"stepover",
                              "The distance between roughing lines as a share of the roughing tool's diameter, "
                              "more than 0 and at most 1. Default 0.4.",
                              "SHARE", "0.4"};
  QCommandLineOption allowance{"stock-allowance",
                               "The material roughing leaves above the relief for the finishing cut, 0 or more. "
                               "Default 0.01 (inch), 0.254 with --units mm.",
                               "LENGTH"};

  void AddTo(QCommandLineParser& parser) const {
    for (const QCommandLineOption* o :
         {&zigzag, &no_zigzag, &rough, &no_rough, &tool, &step_down, &stepover, &allowance})
      parser.addOption(*o);
  }

  // Fills job over what it holds (a job file's); the usage error's text,
  // or empty.
  QString Read(const QCommandLineParser& parser, RoughingJob& job) const {
    // Opposites are refused here, unlike --cut-up and --no-cut-up, where the last one given wins.
    if (parser.isSet(zigzag) && parser.isSet(no_zigzag))
      return "--zigzag and --no-zigzag cannot both be given";
    if (parser.isSet(rough) && parser.isSet(no_rough)) return "--rough and --no-rough cannot both be given";
    // The job file's setting or the option turns it on, and the --no- form overrules both. With
    // neither option the file's setting stands.
    job.zigzag = (job.zigzag || parser.isSet(zigzag)) && !parser.isSet(no_zigzag);
    job.rough = (job.rough || parser.isSet(rough)) && !parser.isSet(no_rough);
    // Tested after the merge, so --step-down is accepted without --rough when the job file asks
    // for roughing, and refused when --no-rough has just turned it off. The default of --stepover
    // does not count as set.
    for (const QCommandLineOption* o : {&tool, &step_down, &stepover, &allowance})
      if (!job.rough && parser.isSet(*o)) return "--" + o->names().first() + " needs --rough";
    std::string error;
    if (parser.isSet(tool)) {
      const std::string text = S(parser.value(tool));
      // The general form is checked first and its result dropped, because its error is worded to
      // stand alone. The error of ParseRoughTool below is worded to follow "needs".
      if (!ParseToolSetting(text, error)) return "--rough-tool: " + QString::fromStdString(error);
      ToolSetting setting;
      if (!ParseRoughTool(text, setting, error))
        return "--rough-tool needs " + QString::fromStdString(error) + ", not '" + parser.value(tool) + "'";
      // Copied once both checks have passed, so a refused tool leaves the job's own in place.
      job.tool = setting;
    }
    double value = 0;
    // Takes the parsing function as an argument, so three options share one form of message: the
    // function's error says what is needed and goes between "needs" and the text typed. The result
    // lands in the shared value, so each caller below has to copy it before the next call.
    auto number = [&](const QCommandLineOption& option, auto parse) -> QString {
      if (parse(S(parser.value(option)), value, error)) return {};
      return "--" + option.names().first() + " needs " + QString::fromStdString(error) + ", not '" +
             parser.value(option) + "'";
    };
    if (parser.isSet(step_down)) {
      if (QString e = number(step_down, ParseStepDown); !e.isEmpty()) return e;
      job.step_down = value;
    }
    // The "0.4" given to Qt is never read here: without --stepover the job keeps what it had, from
    // the job file or its own initial value.
    if (parser.isSet(stepover)) {
      if (QString e = number(stepover, ParseStepover); !e.isEmpty()) return e;
      job.stepover = value;
    }
    if (parser.isSet(allowance)) {
      if (QString e = number(allowance, ParseAllowance); !e.isEmpty()) return e;
      job.allowance = value;
    }
    return {};
  }
};

// ---- end of roughing and zig-zag ----

}  // namespace

// Makes strings that S can turn back into the same bytes, so a file name in some other encoding
// still opens. Valid UTF-8 passes through as ordinary text.
QStringList ArgumentsFromBytes(int argc, const char* const* argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) {
    const std::string_view bytes(argv[i]);
    QString text;
    // start is the first byte not yet copied and at the one being looked at; the bytes between
    // them are known to be good UTF-8.
    std::size_t start = 0, at = 0;
    while (at < bytes.size()) {
      // A length of 0 means that no valid character starts at this byte.
      const std::size_t length = Utf8CharLength(bytes, at);
      if (length != 0) {
        at += length;
        continue;
      }
      text += Q(bytes.substr(start, at - start));
      // A byte from 0x80 to 0xFF becomes a lone low surrogate U+DC80 to U+DCFF, which valid UTF-8
      // can never produce. The bytes 61 E9 2E, for instance, become "a", U+DCE9 and ".".
      text += QChar(static_cast<char16_t>(0xdc00 + static_cast<unsigned char>(bytes[at])));
      // Steps over one byte only, so the rest of a broken sequence is looked at afresh and a good
      // character right after it is kept.
      start = ++at;
    }
    arguments.push_back(text + Q(bytes.substr(start)));
  }
  return arguments;
}

// The steps depend on their order: help and version come before any required option is missed, the
// job file is read before the options that override it, and the tests across options wait until
// both have been merged. The first problem found ends the parsing.
BatchOptions ParseBatchOptions(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Turns a picture into a relief toolpath and its line file, as the desktop program does.\n"
      "Each field option takes the field's text exactly as typed into the window.");
  // Lets a single dash do for a long option: -image means --image, not the letters i, m, a and so
  // on.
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
      "Refuse a job that shows a warning (cutter compensation skipped, or with --simulate gouges deeper than "
      "the tolerance or rapid moves that cut the stock): the warning is printed, nothing is written and the "
      "exit code is 1. With --simulate the toolpath is then simulated before any file is written (the same "
      "moves as posted), so a gouging job leaves every existing file as it was.");
  parser.addOption(help);
  parser.addOption(version);
  parser.addOption(image);
  parser.addOption(out);
  parser.addOption(lines);
  parser.addOption(heights);
  parser.addOption(preview);
  parser.addOption(strict);
  // Kept as a named object because the same option objects are needed twice, to declare the
  // options here and to read them after the parsing.
  const SimulationOptionSet simulation;
  simulation.AddTo(parser);
  // --job: a job file saved by the window.
  const QCommandLineOption job_file(
      "job",
      "Run the job file (.tessary) saved by the desktop program: its picture, toolpath, fields, boxes and "
      "cutter "
      "(tool, precise heights, area sampling, transparent pixels) and its roughing and zig-zag settings, "
      "each other option given overriding it.",
      "FILE");
  parser.addOption(job_file);
  const OutputOptions output_options;
  output_options.AddTo(parser);
  // The field options come from the table, so a new entry gets its option and help line here and
  // is applied further down through FindFieldOption. A bound entry takes a text; the others are
  // boxes, which take no value and may have a second option to untick them.
  for (const FieldEntry& entry : kFieldTable) {
    if (entry.group == FieldGroup::kBound) {
      // The default is shown in the help and not handed to Qt. A field that is not given therefore
      // keeps what the job file or the job's own defaults put there.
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
  const QCommandLineOption transparent(
      "transparent",
      "How the pixels of a picture with an alpha channel are taken where they are not fully opaque: "
      "stored (the default: at the colour stored under them, most often black), white or black (the "
      "picture laid over white or black paper, edges blended).",
      "stored|white|black");
  parser.addOption(tool);
  parser.addOption(precise_heights);
  parser.addOption(area_sampling);
  parser.addOption(transparent);
  const RoughingOptions roughing_options;
  roughing_options.AddTo(parser);

  BatchOptions result;
  // Fills the shared result and returns a copy, so callers can write it as one return statement.
  // The job may be half filled by then; kExit tells the caller not to run it. S makes the bytes of
  // a quoted argument come out as they were typed.
  auto usage_error = [&](const QString& error) {
    result.outcome = BatchOptions::kExit;
    result.exit_code = kExitUsage;
    result.err_text = S("tessary-batch: " + error + "\n" + Usage());
    return result;
  };
  // parse, unlike process, neither prints nor exits, so errors, help and version are all left for
  // the caller to show.
  if (!parser.parse(arguments)) return usage_error(parser.errorText());
  // There are no positional arguments, so a bare "a.bmp" is refused, and so is anything after
  // "--".
  if (!parser.positionalArguments().isEmpty())
    return usage_error("unexpected argument '" + parser.positionalArguments().first() + "'");
  if (parser.isSet(help)) {
    result.outcome = BatchOptions::kExit;
    // Qt names the program by the path it was started with; the usage line
    // names it as the user types it.
    QString text = parser.helpText();
    // Swaps Qt's first line, up to and including its line break, for the first line of Usage.
    text.replace(0, text.indexOf('\n') + 1, Usage().section('\n', 0, 0) + '\n');
    result.out_text = S(text) + kExitCodesHelp;
    return result;
  }
  if (parser.isSet(version)) {
    result.outcome = BatchOptions::kExit;
    result.out_text = "tessary-batch " TESSARY_VERSION "\n";
    return result;
  }
  // A path option given empty would name no file: the folder itself, or
  // nothing written at all, is never what was meant.
  for (const QCommandLineOption* option : {&image, &out, &lines, &heights, &preview, &job_file}) {
    const QString name = option->names().first();
    if (parser.isSet(*option) && parser.value(*option).isEmpty())
      return usage_error("--" + name + " needs a path, not an empty one");
  }

  // --job: the file's job first; the options below override it.
  JobCutter cutter;  // and the file's roughing, which the options below override
  // A job file that cannot be read gives the refused code, 1, and not the usage code, 2: the
  // command line itself was well formed.
  if (parser.isSet(job_file)) {
    std::vector<MovedJobPath> moved;
    if (auto problem = ReadJobFile(S(parser.value(job_file)), result.job.fields, &cutter, &moved)) {
      result.outcome = BatchOptions::kExit;
      result.exit_code = kExitRefused;
      result.err_text = "tessary-batch: " + problem->text + "\n";
      return result;
    }
    // path.picture tells which of the two options would replace the moved path. A path already
    // overridden on the command line needs no note.
    for (const MovedJobPath& path : moved)
      if (!parser.isSet(path.picture ? image : out))  // unless the option replaces it
        result.job.notes.push_back("Note: " + JobPathMovedNote(path));
  }
  // The picture may come from either place, so this test has to follow the reading of the job
  // file.
  if (!parser.isSet(image) && result.job.fields.pic_name.empty())
    return usage_error(parser.isSet(job_file) ? "the job file names no picture: --image PATH is required"
                                              : "--image PATH is required");
  // A reference into result: the lines below fill the object that is returned at the end.
  BatchJob& job = result.job;
  // Assigned only when given, because the value of an option left out is empty and would wipe the
  // path from the job file. The heights and preview paths come from the command line alone, so
  // they need no such test.
  if (parser.isSet(image)) job.fields.pic_name = S(parser.value(image));
  if (parser.isSet(out)) job.fields.out_file = S(parser.value(out));
  job.heights_path = S(parser.value(heights));
  job.preview_path = S(parser.value(preview));
  job.strict = parser.isSet(strict);
  // Comes before --lines is handled, so --check with --lines gets the message about --check and
  // not the one about a missing --out.
  if (const QString error = simulation.Read(parser, job); !error.isEmpty()) return usage_error(error);
  // out_file may come from the job file, so --lines works without --out on the command line. The
  // word "none" is stored as an empty path, meaning no line file; "./none" names a file called
  // none. With "-" for the toolpath and no --lines the path is emptied too, as there is no name to
  // add .cdl to.
  if (parser.isSet(lines)) {
    if (job.fields.out_file.empty()) return usage_error("--lines needs --out");
    job.line_path = parser.value(lines) == "none" ? std::string() : S(parser.value(lines));
  } else if (job.fields.out_file == "-") {
    job.line_path = std::string();
  }
  // The field options in the order given, so the last of --cut-up and
  // --no-cut-up wins and a field given twice keeps its last text.
  std::map<QString, qsizetype> given;
  for (const QString& name : parser.optionNames()) {
    // Kept as a list of letters, so that the order and number of presses survive: height then
    // width gives 'h', 'w'.
    if (name == "normalize-height") job.normalize.push_back('h');
    if (name == "normalize-width") job.normalize.push_back('w');
    const std::string option = S(name);
    // Names that are no field, such as "image", are found in the same list and skipped; they are
    // read elsewhere in this function.
    const FieldEntry* entry = FindFieldOption(option);
    if (entry == nullptr) continue;
    // A box has no text, so values is asked for bound fields alone; an index into its empty list
    // would be out of range.
    const std::string value =
        entry->group == FieldGroup::kBound ? S(parser.values(name).at(given[name]++)) : "";
    ApplyFieldOption(job.fields, option, value);
  }
  if (const QString error = output_options.Read(parser, job.output); !error.isEmpty()) return usage_error(error);
  // Follows the reading of the output options, since the simulation has to work in the unit that
  // was just settled there.
  job.simulation.units = std::string(UnitsName(job.output.units));
  job.tool = cutter.tool;  // the job file's, unless --tool says otherwise
  if (parser.isSet(tool)) {
    std::string error;
    const std::optional<ToolSetting> setting = ParseToolSetting(S(parser.value(tool)), error);
    if (!setting) return usage_error("--tool: " + QString::fromStdString(error));
    job.tool = *setting;
  }
  job.simulation.tool = job.tool;
  // ball:0.25 gives a radius of 0.125. A ball with no diameter of its own leaves ball_radius as it
  // was, since its radius is the Cutter Dia field.
  if (job.tool.shape == ToolSetting::Shape::kBall && job.tool.diameter > 0)
    job.simulation.ball_radius = job.tool.diameter / 2;
  // Either source can turn these on. No option turns them off, so a job file's yes stands.
  job.precise_heights = cutter.precise_heights || parser.isSet(precise_heights);
  job.area_sampling = cutter.area_sampling || parser.isSet(area_sampling);
  job.transparent = cutter.transparent;
  if (parser.isSet(transparent)) {
    const std::optional<Transparency> taken = TransparencyFromName(S(parser.value(transparent)));
    if (!taken)
      return usage_error("--transparent needs stored, white or black, not '" + parser.value(transparent) +
                         "'");
    job.transparent = *taken;
  }
  // Starts from the job file's roughing, which Read then changes where options were given. It has
  // to come after the --out handling, because the tests below need both settled.
  job.roughing = cutter.roughing;
  if (const QString error = roughing_options.Read(parser, job.roughing); !error.isEmpty()) return usage_error(error);
  // The names of the roughing files are built from the name of the toolpath, which standard output
  // does not have.
  if (job.roughing.rough && (job.fields.out_file.empty() || job.fields.out_file == "-"))
    return usage_error("--rough needs --out naming a file");
  if (job.roughing.rough) {
    std::error_code error;
    const auto status = std::filesystem::status(job.fields.out_file, error);
    // A file that does not exist yet passes, as it will be created. status follows links, so a
    // link is judged by what it points to.
    if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
      return usage_error("--rough needs --out naming a regular file (NAME-rough.nc goes beside it), not a device, "
                         "a FIFO or a folder");
  }
  // The job's own roughing toolpath (a job file naming its toolpath, with
  // roughing on: --out is a file, as above) is checked with the roughing
  // tool it is cut with.
  if (!job.simulation.check_path.empty() && job.roughing.rough &&
      SameFile(Resolved(job.simulation.check_path), Resolved(RoughPathFor(job.fields.out_file)))) {
    // Replaces the finishing tool set above. RoughingTool is given that tool and the fields too,
    // as the roughing cutter may depend on them when none is named.
    const ToolSetting rough_tool = RoughingTool(job.roughing, job.tool, job.fields);
    job.simulation.tool = rough_tool;
    // Set to 0 for any shape but a ball, because a finishing ball may have left its radius here:
    // after ball:0.25 it would still be 0.125.
    job.simulation.ball_radius = rough_tool.shape == ToolSetting::Shape::kBall ? rough_tool.diameter / 2 : 0;
    job.checks_roughing = true;
  }
  // Runs after the roughing has been settled, because the list of files depends on the toolpath,
  // the line file, the check and the roughing together.
  if (const QString shared = SharedFile(job); !shared.isEmpty())
    return usage_error(shared + " name the same file");
  // "-" is standard output for --out and --report, one of them; for any
  // other file it would quietly make a file of that name.
  if (job.fields.out_file == "-" && job.simulation.report_path == "-")
    return usage_error("--out and --report both write to standard output: give one of them a file");
  // An unset line path counts as empty and passes, since its default name ends in .cdl and cannot
  // be "-". The check path is not listed: its "-" has already become /dev/stdin.
  const std::pair<const char*, std::string> files[] = {{"--lines", job.line_path.value_or("")},
                                                       {"--heights", job.heights_path},
                                                       {"--preview", job.preview_path},
                                                       {"--render", job.simulation.render_path}};
  for (const auto& [option, path] : files)
    if (path == "-")
      return usage_error(
          QString::fromLatin1(option) +
          " writes a file, not standard output ('-' is for --out and --report): ./- names a file -");
  // outcome and exit_code have not been touched on this path, so their initial values are what
  // tells the caller to run the job.
  return result;
}

}  // namespace tessary
