#include "posting/post_out.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "format/format_coord.h"
#include "model/job_settings.h"
#include "model/message_catalogue.h"
#include "model/working_state.h"
#include "platform/job_fields.h"
#include "platform/messages.h"
#include "platform/temporaries.h"
#include "platform/text_output.h"
#include "posting/gcode_dialect.h"
#include "posting/pass_planner.h"
#include "posting/pass_text.h"
#include "posting/pending_file.h"

namespace tessary {
namespace {

// Every number the two files would hold must have a coordinate text. The Z
// written for a point always lies between the lowest and the highest height
// of the grid, so checking every vertex's own height is enough.
std::optional<Message> CheckRange(const WorkingState& state, const ZSettings& z) {
  if (!CoordInRange(z.clearance)) return CoordinateMessage("Z Clearance", z.clearance);
  const Vertex* v = state.Vmap.Data();
  const Vertex* end = v + state.Vmap.Size();
  for (; v != end; ++v) {
    if (!CoordInRange(v->x)) return CoordinateMessage("X", v->x);
    if (!CoordInRange(v->y)) return CoordinateMessage("Y", v->y);
    const float height = HeightOf(z, v->z);
    if (!CoordInRange(height)) return CoordinateMessage("Z", height);
  }
  return std::nullopt;
}

// Puts both finished temporaries in place. The old toolpath is moved aside
// first and brought back if the line file cannot follow, so a failure
// leaves both files as they were. Returns the failure's message; a backup
// left behind once both files are in place goes to warning.
std::optional<Message> PlaceFiles(TextOutput& output, PendingFile& toolpath, PendingFile& lines,
                                  std::optional<Message>& warning) {
  // Ctrl-C now waits for the renames: for a moment the old toolpath has a
  // temporary's name, which the signal's clean-up would remove.
  const SignalsDeferred renaming;
  std::string reason;
  // A file written in place or left out has nothing to rename.
  auto place_lines = [&] {
    return lines.InPlace() || static_cast<bool>(output.Replace(lines.Temp(), lines.Target(), reason));
  };
  // A line file of its own choosing may sit in another folder.
  auto sync_lines = [&] {
    if (!lines.InPlace() && lines.Target() != toolpath.Target() + ".cdl") output.SyncFolderOf(lines.Target());
  };
  if (toolpath.InPlace()) {
    if (!place_lines()) return WriteFailure(lines.Target(), reason);
    lines.Placed();
    sync_lines();
    return std::nullopt;
  }
  std::string backup;
  // The backup's name is reserved by an empty file of its own.
  if (auto reserved = output.CreateBeside(toolpath.Target(), backup, reason); !reserved)
    return WriteFailure(toolpath.Target(), reason);
  else if (!reserved->Finish()) {
    output.Remove(backup);
    return WriteFailure(toolpath.Target(), reserved->Reason());
  }
  // Only a missing old toolpath may go on without being moved aside: any
  // other failure would leave it where the new one is to go.
  const FileStatus aside = output.Replace(toolpath.Target(), backup, reason);
  const bool moved = static_cast<bool>(aside);
  if (!moved) {
    output.Remove(backup);
    if (!aside.Missing()) return WriteFailure(toolpath.Target(), reason);
  }

  // The failure of `target`, after the old toolpath is brought back.
  auto restore = [&](const std::string& target) -> Message {
    std::string why;
    if (!moved || output.Replace(backup, toolpath.Target(), why)) return WriteFailure(target, reason);
    return WriteFailure(target, reason, toolpath.Target(), backup);
  };

  if (!output.Replace(toolpath.Temp(), toolpath.Target(), reason)) return restore(toolpath.Target());
  toolpath.Placed();
  if (!place_lines()) {
    if (moved) return restore(lines.Target());
    output.Remove(toolpath.Target());  // there was none before
    return WriteFailure(lines.Target(), reason);
  }
  lines.Placed();
  if (moved && output.Remove(backup, reason).kind() == FileStatus::kFailed)
    warning = BackupLeftMessage(backup, reason);
  output.SyncFolderOf(toolpath.Target());  // the line file's folder too
  sync_lines();
  return std::nullopt;
}

// Creates, writes and places both files; the failure's message, if any.
std::optional<Message> WriteFiles(const WorkingState& state, const bool (&dirs)[kDirBoxCount],
                                  const ZSettings& z, TextOutput& output, PendingFile& toolpath,
                                  PendingFile& lines, const Progress& progress, TextWorkers workers,
                                  const PassStyle& style, std::optional<Message>& warning) {
  if (!toolpath.Create(output)) return WriteFailure(toolpath.Target(), toolpath.Reason());
  if (!lines.Create(output)) return WriteFailure(lines.Target(), lines.Reason());

  const PassPlanner planner(state.Vmap, dirs, z);
  if (style.dialect != nullptr) toolpath.Append(style.dialect->header);
  if (WritePassText(planner, toolpath, lines, progress, workers, style) == PassTextResult::kStopped)
    return kStoppedMessage;
  if (style.dialect != nullptr) toolpath.Append(style.dialect->footer);
  // The file that failed first is the one to name; a full disk would fail
  // the other one's last write as well.
  if (lines.Failed()) return WriteFailure(lines.Target(), lines.Reason());
  if (toolpath.Failed()) return WriteFailure(toolpath.Target(), toolpath.Reason());
  if (!toolpath.Finish()) return WriteFailure(toolpath.Target(), toolpath.Reason());
  if (!lines.Finish()) return WriteFailure(lines.Target(), lines.Reason());
  if (progress.StopRequested()) return kStoppedMessage;
  return PlaceFiles(output, toolpath, lines, warning);
}

}  // namespace

std::optional<ZSettings> ReadPostFields(const JobFields& fields, MessageSink& messages) {
  bool any_dir = false;
  for (int d = 0; d < kDirBoxCount; ++d) any_dir |= fields.DirChecked(d);
  if (!any_dir) {
    messages.Show(kNoDirectionMessage);
    return std::nullopt;
  }
  if (fields.OutFile().empty()) {
    messages.Show(kNoFileMessage);
    return std::nullopt;
  }

  ZSettings z;
  z.clearance = static_cast<float>(ReadField(fields, kZClearance));
  z.stock_top = static_cast<float>(ReadField(fields, kZStockTop));
  z.bottom = static_cast<float>(ReadField(fields, kZBottom));
  z.max_dip = static_cast<float>(ReadField(fields, kMaxDip));
  z.max_rise = static_cast<float>(ReadField(fields, kMaxRise));
  z.depth = z.stock_top - z.bottom;

  if (!(z.bottom < z.stock_top)) {
    messages.Show(kBottomMessage);
    return std::nullopt;
  }
  if (!(z.clearance > z.stock_top)) {
    messages.Show(kClearanceMessage);
    return std::nullopt;
  }
  if (!(z.max_dip > 0)) {
    messages.Show(kDipMessage);
    return std::nullopt;
  }
  if (!(z.max_rise > 0)) {
    messages.Show(kRiseMessage);
    return std::nullopt;
  }
  // A number too large for single precision cannot be computed with.
  if (!RequireFinite(z.clearance, kZClearance, messages) ||
      !RequireFinite(z.stock_top, kZStockTop, messages) || !RequireFinite(z.bottom, kZBottom, messages) ||
      !RequireFinite(z.max_dip, kMaxDip, messages) || !RequireFinite(z.max_rise, kMaxRise, messages))
    return std::nullopt;
  return z;
}

bool CheckPostFields(const JobFields& fields, MessageSink& messages, const OutputSettings& settings) {
  if (!ReadPostFields(fields, messages)) return false;
  if (auto refused = CheckOutputSettings(settings, fields)) {
    messages.Show(*refused);
    return false;
  }
  return true;
}

bool PostOut(const WorkingState& state, const JobFields& fields, MessageSink& messages, TextOutput& output,
             const Progress& progress, TextWorkers workers, const std::optional<std::string>& line_file,
             const OutputSettings& settings) {
  const std::optional<ZSettings> read = ReadPostFields(fields, messages);
  if (!read) return false;
  const ZSettings& z = *read;
  bool dirs[kDirBoxCount];
  for (int d = 0; d < kDirBoxCount; ++d) dirs[d] = fields.DirChecked(d);
  const std::string path = fields.OutFile();
  const std::string line_path = line_file ? *line_file : path + ".cdl";

  if (state.Vmap.Empty() || state.GridNX < 0 || state.GridNY < 0 || state.Vmap.MaxI() != state.GridNX ||
      state.Vmap.MaxJ() != state.GridNY) {
    messages.Show(kNoGridMessage);
    return false;
  }
  if (auto outside = CheckRange(state, z)) {
    messages.Show(*outside);
    return false;
  }
  if (auto refused = CheckOutputSettings(settings, fields)) {
    messages.Show(*refused);
    return false;
  }
  JobSummary summary;
  summary.picture = fields.PicName();
  summary.width = static_cast<float>(ReadField(fields, kPartWidth));
  summary.height = static_cast<float>(ReadField(fields, kPartHeight));
  summary.cuts_x = state.GridNX;
  summary.cuts_y = state.GridNY;
  summary.cutter_dia = static_cast<float>(ReadField(fields, kCutterDia));
  const std::optional<GcodeDialect> dialect =
      MakeGcodeDialect(settings, summary, CuttingFeed(fields), z.clearance);
  const PassStyle style{dialect ? &*dialect : nullptr, settings.tolerance};

  PendingFile toolpath(path);
  PendingFile lines(line_path);
  std::optional<Message> warning;
  if (auto failure = WriteFiles(state, dirs, z, output, toolpath, lines, progress, workers, style, warning)) {
    toolpath.Discard(output);
    lines.Discard(output);
    messages.Show(*failure);
    return false;
  }
  if (warning) messages.Show(*warning);
  messages.Show(kPostingCompleteMessage);
  return true;
}

}  // namespace tessary
