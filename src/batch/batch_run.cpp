#include "batch/batch_run.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/heights_csv.h"
#include "batch/preview_png.h"
#include "batch/stock_render_png.h"
#include "batch/terminal_progress.h"
#include "heightmap/build_heightmap.h"
#include "heightmap/cutter.h"
#include "heightmap/relief_links.h"
#include "heightmap/roughing_floors.h"
#include "image/load_image.h"
#include "image/qt/image_surface.h"
#include "model/field_table.h"
#include "model/job_settings.h"
#include "model/message_catalogue.h"
#include "model/normalize.h"
#include "model/output_settings.h"
#include "model/working_state.h"
#include "platform/messages.h"
#include "platform/temporaries.h"
#include "platform/text_output.h"
#include "posting/pending_file.h"
#include "posting/post_out.h"
#include "simulation/job_extras.h"
#include "simulation/job_simulation.h"

namespace tessary {
namespace {

// Message boxes become lines by their severity: information on stdout
// (unless it is a confirmation the batch keeps quiet), warnings and
// refusals on stderr.
class BatchMessages final : public MessageSink {
 public:
  BatchMessages(std::FILE* out, std::FILE* err) : out_(out), err_(err) {}
  void Show(const Message& message) override {
    std::FILE* stream = err_;
    switch (message.severity) {
      case Severity::kInformation:
        if (message.quiet_in_batch) return;
        stream = out_;
        break;
      case Severity::kWarning:
        warned = true;
        break;
      case Severity::kRefusal:
        refused = true;
        break;
    }
    std::fprintf(stream, "%s\n", message.text.c_str());
    if (!message.detail.empty()) std::fprintf(stream, "%s\n", message.detail.c_str());
    std::fflush(stream);
  }
  bool warned = false;
  bool refused = false;

 private:
  std::FILE* out_;
  std::FILE* err_;
};

// The heights and preview files, finished in their temporaries until the
// job's outcome is known. Whatever is not put in place is discarded.
class StagedFiles {
 public:
  explicit StagedFiles(TextOutput& output) : output_(output) {}
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;
  ~StagedFiles() {
    for (auto& file : files_) file->Discard(output_);
  }

  PendingFile& Add(const std::string& target) {
    files_.push_back(std::make_unique<PendingFile>(target));
    return *files_.back();
  }

  // Renames every temporary over its target; false, after a message naming
  // the path and the reason, at the first that cannot be. (A rename beside
  // a file just created there fails only if the folder changes under the
  // job; the files already placed then stay.)
  bool Place(MessageSink& messages) {
    const SignalsDeferred renaming;
    for (auto& file : files_) {
      if (file->InPlace()) continue;  // a device or a pipe, written straight into
      std::string reason;
      if (!output_.Replace(file->Temp(), file->Target(), reason)) {
        messages.Show(WriteFailure(file->Target(), reason));
        return false;
      }
      file->Placed();
      output_.SyncFolderOf(file->Target());
    }
    return true;
  }

 private:
  TextOutput& output_;
  std::vector<std::unique_ptr<PendingFile>> files_;
};

// Writes to a stream, for the toolpath sent to standard output.
class StreamSink final : public TextSink {
 public:
  explicit StreamSink(std::FILE* stream) : stream_(stream) {}
  bool Write(std::string_view bytes) override {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) == bytes.size()) return true;
    return Fail();
  }
  bool Finish() override { return std::fflush(stream_) == 0 ? true : Fail(); }
  const std::string& Reason() const override { return reason_; }

 private:
  bool Fail() {
    reason_ = std::strerror(errno);
    return false;
  }
  std::FILE* stream_;
  std::string reason_;
};

// The files of the job, with the target "-" written straight to a stream,
// when there is one (no temporary, so nothing to rename).
class StreamOrFiles final : public TextOutput {
 public:
  StreamOrFiles(TextOutput& files, std::FILE* stream) : files_(files), stream_(stream) {}
  using TextOutput::Remove;
  std::unique_ptr<TextSink> CreateBeside(const std::string& target, std::string& temp_path,
                                         std::string& reason) override {
    if (stream_ == nullptr || target != "-") return files_.CreateBeside(target, temp_path, reason);
    temp_path.clear();
    return std::make_unique<StreamSink>(stream_);
  }
  FileStatus Replace(const std::string& from, const std::string& to, std::string& reason) override {
    return files_.Replace(from, to, reason);
  }
  FileStatus Remove(const std::string& path, std::string& reason) override {
    return files_.Remove(path, reason);
  }
  void SyncFolderOf(const std::string& path) override { files_.SyncFolderOf(path); }

 private:
  TextOutput& files_;
  std::FILE* stream_;
};

int RunJob(BatchJob& job, BatchMessages& messages, std::FILE* err, TextOutput& output) {
  NoEvents events;
  WorkingState state;
  ImageSurface surface;
  FieldValues& fields = job.fields;
  state.Tool = job.tool;
  state.PreciseHeights = job.precise_heights;
  state.AreaSampling = job.area_sampling;
  state.TransparentAs = job.transparent;

  // Settings that cannot be written are refused before any work is done.
  if (!fields.OutFile().empty()) {
    if (auto refused = CheckOutputSettings(job.output, fields)) {
      messages.Show(*refused);
      return kExitRefused;
    }
  }
  for (const std::string& note : job.notes) std::fprintf(err, "%s\n", note.c_str());
  // A field reads the longest number its text begins with, as in the
  // window, where such a field turns yellow: "1,5" reads as 1.
  for (const FieldEntry& entry : kFieldTable) {
    if (entry.group != FieldGroup::kBound) continue;
    const std::string text = fields.BoundText(entry.index);
    if (!ReadsWhole(text))
      std::fprintf(err, "Note: --%.*s %s is read as %s.\n", static_cast<int>(entry.option.size()),
                   entry.option.data(), QuotedPath(text).c_str(), ReadingOf(text).c_str());
  }
  LoadImage(state, fields, surface, messages, events);
  if (!state.ImageLoaded || messages.refused) return kExitRefused;
  // Taken at their stored colour, transparent pixels are most often black,
  // cut to the full depth round a logo: say how else they can be taken.
  if (surface.HasTransparentPixels() && job.transparent == Transparency::kStored)
    std::fprintf(err,
                 "Note: %s has transparent pixels, taken at their stored colour; --transparent white lays "
                 "the picture over white.\n",
                 fields.PicName().c_str());
  // Without --precise-heights a picture of 16 bits a channel gives 256
  // heights, in steps a depth map made for reliefs does not have.
  if (surface.HasDeepColors() && !job.precise_heights)
    std::fprintf(err,
                 "Note: %s has more than 8 bits a channel, its heights taken from 256 levels; "
                 "--precise-heights takes all 65,536.\n",
                 fields.PicName().c_str());
  for (char which : job.normalize) {
    if (which == 'h')
      NormalizeHeight(state, fields, messages);
    else
      NormalizeWidth(state, fields, messages);
    if (messages.refused) return kExitRefused;
  }
  TerminalProgress progress(err);
  const SimulationJob& sim = job.simulation;
  if (job.checks_roughing)
    std::fprintf(err, "Note: %s is the job's roughing toolpath, checked with its roughing tool (%s).\n",
                 sim.check_path.c_str(), ToolSettingText(sim.tool).c_str());
  // A file to check that cannot be followed is refused before the long work.
  if (!sim.check_path.empty())
    if (const std::optional<Message> refusal = GcodeFileRefusal(sim.check_path, sim.units)) {
      messages.Show(*refusal);
      return kExitRefused;
    }
  std::vector<float> filtered;  // the relief, for the simulation and roughing
  const bool rough = job.roughing.rough && sim.check_path.empty();
  const bool want_relief = sim.simulate || rough || job.roughing.zigzag;
  if (BuildHeightmap(state, fields, messages, progress, want_relief ? &filtered : nullptr) !=
          BuildResult::kBuilt ||
      messages.refused)
    return kExitRefused;
  // Every warning so far is cutter compensation's, shown while the grid is
  // built, so a strict job stops here, before any file is staged or posted.
  if (job.strict && messages.warned) return kExitRefused;

  // The simulation. It sweeps the moves the post writes (planned again from
  // the same grid and fields) or the file of --check; it runs before the
  // post so that a strict job that gouges is refused with every file as it
  // was, and its report and warning come after "posting complete". Fields
  // the post would refuse are refused here, with the post's message.
  // Zig-zag links are kept clear of the relief (the heights the filters
  // left, before compensation); roughing clears down to the relief plus
  // the allowance.
  JobExtras made;
  const PostExtras& extras = made.extras;
  if (job.roughing.zigzag) MakeZigzag(state, filtered, fields, job.tool, made);
  if (rough && !fields.OutFile().empty()) {
    if (!CheckPostingFields(fields, messages)) return kExitRefused;
    if (!MakeRoughing(state, filtered, fields, job.tool, job.roughing, job.output.units, messages, progress,
                      made))
      return kExitRefused;
  }

  JobSimulation simulation;
  bool simulated = false;
  // The simulation's warnings, the file's first: a file for another origin
  // explains its gouges.
  auto show_warnings = [&] {
    for (const auto& warning :
         {simulation.FileWarning(), simulation.RapidWarning(), simulation.GougeWarning()})
      if (warning) messages.Show(Message{Severity::kWarning, *warning});
  };
  if (sim.simulate) {
    if (sim.check_path.empty() && !CheckPostingFields(fields, messages)) return kExitRefused;
    const bool compensated = fields.CutterCompChecked() && !messages.warned;
    TerminalProgress simulating(err, sim.check_path.empty() ? "Simulating the cut" : "Checking the file");
    if (!simulation.Run(state, filtered, fields, sim, job.output, compensated, messages, &simulating, extras))
      return kExitRefused;
    simulated = true;
    if (job.strict && (simulation.GougeWarning() || simulation.FileWarning() || simulation.RapidWarning())) {
      std::fprintf(err, "%s", ReportText(simulation.Report()).c_str());
      show_warnings();
      return kExitRefused;
    }
  }

  // The heights, the preview and the simulation's report and render are
  // written before the post, but put in place only once it has succeeded,
  // so a job that fails on any of them leaves every existing file as it
  // was, the toolpath too.
  StagedFiles staged(output);
  if (!job.heights_path.empty() && !WriteHeights(state, staged.Add(job.heights_path), messages, output))
    return kExitRefused;
  if (!job.preview_path.empty() && !WritePreviewPng(state, staged.Add(job.preview_path), messages, output))
    return kExitRefused;
  if (simulated) {
    if (!sim.report_path.empty() && !simulation.WriteReport(staged.Add(sim.report_path), messages, output))
      return kExitRefused;
    if (!sim.render_path.empty() &&
        !WriteStockRenderPng(simulation, staged.Add(sim.render_path), messages, output))
      return kExitRefused;
  }
  if (sim.check_path.empty() && !fields.OutFile().empty() &&
      !PostOut(state, fields, messages, output, progress, {}, job.line_path, job.output, extras))
    return kExitRefused;
  if (!staged.Place(messages) || messages.refused) return kExitRefused;
  if (simulated) {
    std::fprintf(err, "%s", ReportText(simulation.Report()).c_str());
    std::fflush(err);
    show_warnings();
  }
  // The picture loaded and the grid was built, which is all that was asked:
  // a job file that names no toolpath, say. Said, so that silence is not
  // taken for a toolpath written somewhere.
  if (fields.OutFile().empty() && job.heights_path.empty() && job.preview_path.empty() && !simulated)
    std::fprintf(err,
                 "Nothing to write: give --out PATH for the toolpath, or --heights, --preview or "
                 "--simulate.\n");
  return messages.warned ? kExitWarned : kExitDone;
}

}  // namespace

int RunBatchJob(BatchJob job, std::FILE* out, std::FILE* err, TextOutput& output) {
  // With the toolpath or the report on stdout, every message goes to stderr.
  const bool to_stdout = job.fields.out_file == "-" || job.simulation.report_path == "-";
  BatchMessages messages(to_stdout ? err : out, err);
  StreamOrFiles files(output, to_stdout ? out : nullptr);
  // As in the window, no error ends the program; the files staged so far
  // are discarded on the way out.
  int exit_code = kExitRefused;
  RunReportingErrors(messages, [&] {
    exit_code = RunJob(job, messages, err, files);
    return true;
  });
  return exit_code;
}

}  // namespace tessary

namespace tessary {
namespace {

// Runs in a signal handler: write(2) and _exit only.
[[noreturn]] void ReportSignalAndExit(int signal) {
  const char* text = signal == SIGINT    ? "Stopped by SIGINT; the job's temporary files are removed.\n"
                     : signal == SIGTERM ? "Stopped by SIGTERM; the job's temporary files are removed.\n"
                                         : "Stopped by SIGHUP; the job's temporary files are removed.\n";
  ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
  ::_exit(128 + signal);
}

}  // namespace

void EndBatchOnSignals() { RemoveTemporariesOnSignals(ReportSignalAndExit); }

}  // namespace tessary
