#include "posting/post_out.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
#include "posting/gcode_writer.h"
#include "posting/line_file_writer.h"
#include "posting/pending_file.h"
#include "posting/rough_planner.h"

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

// Puts every finished temporary in place, or none: each old file but the
// last is moved aside first and every one is brought back if a later file
// cannot follow. Returns the failure's message.
std::optional<Message> PlaceAll(TextOutput& output, PendingFile* const* files, std::size_t count,
                                std::optional<Message>& warning) {
  const SignalsDeferred renaming;
  std::string reason;
  struct Aside {
    std::string backup;
    bool moved = false;
  };
  std::vector<Aside> aside(count);
  // Undoes the renames: files [0, placed) back as they were, the old ones
  // moved aside brought back. The failure of `target`.
  auto undo = [&](std::size_t placed, std::size_t set_aside, const std::string& target) -> Message {
    const Message failure = WriteFailure(target, reason);
    std::optional<Message> lost;
    for (std::size_t k = 0; k < set_aside; ++k) {
      PendingFile& file = *files[k];
      if (file.InPlace()) continue;
      std::string why;
      if (aside[k].moved) {
        if (!output.Replace(aside[k].backup, file.Target(), why) && !lost)
          lost = WriteFailure(target, reason, file.Target(), aside[k].backup);
      } else if (k < placed) {
        output.Remove(file.Target());  // there was none before
      }
    }
    return lost ? *lost : failure;
  };
  for (std::size_t k = 0; k + 1 < count; ++k) {
    PendingFile& file = *files[k];
    if (file.InPlace()) continue;
    if (auto reserved = output.CreateBeside(file.Target(), aside[k].backup, reason); !reserved)
      return undo(0, k, file.Target());
    else if (!reserved->Finish()) {
      output.Remove(aside[k].backup);
      reason = reserved->Reason();
      return undo(0, k, file.Target());
    }
    const FileStatus moved = output.Replace(file.Target(), aside[k].backup, reason);
    aside[k].moved = static_cast<bool>(moved);
    if (!aside[k].moved) {
      output.Remove(aside[k].backup);
      if (!moved.Missing()) return undo(0, k, file.Target());
    }
  }
  const std::size_t set_aside = count == 0 ? 0 : count - 1;
  for (std::size_t k = 0; k < count; ++k) {
    PendingFile& file = *files[k];
    if (file.InPlace()) continue;
    if (!output.Replace(file.Temp(), file.Target(), reason)) return undo(k, set_aside, file.Target());
    file.Placed();
  }
  for (std::size_t k = 0; k < count; ++k) {
    if (aside[k].moved && output.Remove(aside[k].backup, reason).kind() == FileStatus::kFailed && !warning)
      warning = BackupLeftMessage(aside[k].backup, reason);
  }
  for (std::size_t k = 0; k < count; ++k)
    if (!files[k]->Target().empty()) output.SyncFolderOf(files[k]->Target());
  return std::nullopt;
}

// Both writers as one sink.
struct PendingWriters final : ToolpathSink {
  GcodeWriter<PendingFile> gcode;
  LineFileWriter<PendingFile> lines;
  Move last{Move::kFeed, 0, 0, 0, 0};  // the last move written
  PendingWriters(PendingFile& toolpath, PendingFile& line_file, const GcodeDialect* dialect)
      : gcode(toolpath, dialect), lines(line_file) {}
  void Add(const Move& move) override {
    gcode.Add(move);
    lines.Add(move);
    last = move;
  }
};

// Every coordinate the roughing files would hold has a text.
struct RangeCheck final : ToolpathSink {
  std::optional<Message> outside;
  void Add(const Move& move) override {
    if (outside) return;
    if (!CoordInRange(move.x))
      outside = CoordinateMessage("X", move.x);
    else if (!CoordInRange(move.y))
      outside = CoordinateMessage("Y", move.y);
    else if (!CoordInRange(move.z))
      outside = CoordinateMessage("Z", move.z);
  }
};

// The roughing pair, written and finished in its temporaries.
std::optional<Message> WriteRoughing(const RoughingOutput& roughing, TextOutput& output, PendingFile& toolpath,
                                     PendingFile& lines, const GcodeDialect* dialect) {
  if (!toolpath.Create(output)) return WriteFailure(toolpath.Target(), toolpath.Reason());
  if (!lines.Create(output)) return WriteFailure(lines.Target(), lines.Reason());
  if (dialect != nullptr) toolpath.Append(dialect->header);
  PendingWriters writers(toolpath, lines, dialect);
  PlanRoughing(roughing.floors, roughing.plan, writers);
  if (dialect != nullptr) {
    // Roughing ends up at the clearance already: the footer's own rise
    // there would be a second line the same.
    const bool risen = writers.last.kind == Move::kRapid && writers.last.words == kWordZ &&
                       writers.last.z == roughing.plan.clearance;
    const std::string& footer = dialect->footer;
    toolpath.Append(risen ? footer.substr(footer.find('\n') + 1) : footer);
  }
  if (lines.Failed()) return WriteFailure(lines.Target(), lines.Reason());
  if (toolpath.Failed()) return WriteFailure(toolpath.Target(), toolpath.Reason());
  if (!toolpath.Finish()) return WriteFailure(toolpath.Target(), toolpath.Reason());
  if (!lines.Finish()) return WriteFailure(lines.Target(), lines.Reason());
  return std::nullopt;
}

// The roughing files of a post, when it writes them.
struct RoughFiles {
  const RoughingOutput* roughing = nullptr;
  const GcodeDialect* dialect = nullptr;
  PendingFile* toolpath = nullptr;
  PendingFile* lines = nullptr;
};

// Creates, writes and places both files; the failure's message, if any.
std::optional<Message> WriteFiles(const WorkingState& state, const bool (&dirs)[kDirBoxCount],
                                  const ZSettings& z, TextOutput& output, PendingFile& toolpath,
                                  PendingFile& lines, const Progress& progress, TextWorkers workers,
                                  const PassStyle& style, std::optional<Message>& warning,
                                  const LinkClearance* zigzag, const RoughFiles& rough) {
  if (rough.roughing != nullptr) {
    if (auto failure = WriteRoughing(*rough.roughing, output, *rough.toolpath, *rough.lines, rough.dialect))
      return failure;
  }
  if (!toolpath.Create(output)) return WriteFailure(toolpath.Target(), toolpath.Reason());
  if (!lines.Create(output)) return WriteFailure(lines.Target(), lines.Reason());

  const PassPlanner planner(state.Vmap, dirs, z, zigzag);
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
  if (rough.roughing != nullptr) {
    PendingFile* const files[] = {rough.toolpath, rough.lines, &toolpath, &lines};
    return PlaceAll(output, files, 4, warning);
  }
  return PlaceFiles(output, toolpath, lines, warning);
}

}  // namespace

std::string RoughPathFor(const std::string& path) {
  // "-rough" goes before the file name's extension, so that a controller's
  // file dialog that shows only .ngc or .tap files shows the roughing too;
  // a name with no extension (or only a leading dot) gets it at the end.
  const std::size_t name = path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1;
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot <= name) return path + "-rough";
  return path.substr(0, dot) + "-rough" + path.substr(dot);
}

ZSettings ReadZSettings(const JobFields& fields) {
  ZSettings z;
  z.clearance = static_cast<float>(ReadField(fields, kZClearance));
  z.stock_top = static_cast<float>(ReadField(fields, kZStockTop));
  z.bottom = static_cast<float>(ReadField(fields, kZBottom));
  z.max_dip = static_cast<float>(ReadField(fields, kMaxDip));
  z.max_rise = static_cast<float>(ReadField(fields, kMaxRise));
  z.depth = z.stock_top - z.bottom;
  return z;
}

std::optional<ZSettings> ReadPostFields(const JobFields& fields, MessageSink& messages, bool need_file) {
  bool any_dir = false;
  for (int d = 0; d < kDirBoxCount; ++d) any_dir |= fields.DirChecked(d);
  if (!any_dir) {
    messages.Show(kNoDirectionMessage);
    return std::nullopt;
  }
  if (need_file && fields.OutFile().empty()) {
    messages.Show(kNoFileMessage);
    return std::nullopt;
  }

  const ZSettings z = ReadZSettings(fields);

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
             const OutputSettings& settings, const PostExtras& extras) {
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
  // The cutter's own diameter; the default ball's "Cutter Dia." as typed.
  summary.cutter_dia =
      static_cast<float>(TakesCutterDia(state.Tool) ? ReadField(fields, kCutterDia) : state.Tool.diameter);
  const std::optional<GcodeDialect> dialect =
      MakeGcodeDialect(settings, summary, CuttingFeed(fields), z.clearance);
  const PassStyle style{dialect ? &*dialect : nullptr, settings.tolerance};

  // The roughing toolpath, in the same dialect with its own tool's size.
  std::optional<GcodeDialect> rough_dialect;
  const std::string rough_path = extras.roughing ? RoughPathFor(path) : std::string();
  PendingFile rough_toolpath(rough_path);
  PendingFile rough_lines(extras.roughing && !line_path.empty() ? rough_path + ".cdl" : std::string());
  RoughFiles rough;
  if (extras.roughing != nullptr) {
    RangeCheck range;
    PlanRoughing(extras.roughing->floors, extras.roughing->plan, range);
    if (range.outside) {
      messages.Show(*range.outside);
      return false;
    }
    JobSummary rough_summary = summary;
    rough_summary.cutter_dia = static_cast<float>(extras.roughing->tool.diameter);
    rough_dialect = MakeGcodeDialect(settings, rough_summary, CuttingFeed(fields), z.clearance);
    rough = {extras.roughing, rough_dialect ? &*rough_dialect : nullptr, &rough_toolpath, &rough_lines};
  }

  PendingFile toolpath(path);
  PendingFile lines(line_path);
  std::optional<Message> warning;
  if (auto failure = WriteFiles(state, dirs, z, output, toolpath, lines, progress, workers, style, warning,
                                extras.zigzag, rough)) {
    toolpath.Discard(output);
    lines.Discard(output);
    rough_toolpath.Discard(output);
    rough_lines.Discard(output);
    messages.Show(*failure);
    return false;
  }
  if (warning) messages.Show(*warning);
  messages.Show(kPostingCompleteMessage);
  return true;
}

}  // namespace tessary
