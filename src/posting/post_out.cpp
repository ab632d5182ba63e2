#include "posting/post_out.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/job_settings.h"
#include "model/message_catalogue.h"
#include "model/working_state.h"
#include "platform/job_fields.h"
#include "platform/messages.h"
#include "platform/text_output.h"
#include "format/format_coord.h"
#include "posting/pending_file.h"

namespace tessary {
namespace {

constexpr float kNoLastZ = 9999;  // LastZ at the start of every pass


// The five numbers PostOut reads, held in single precision.
struct ZSettings {
  float clearance, stock_top, bottom, max_dip, max_rise;
  float depth;  // Z Stock Top - Z Bottom
};

// The height of a ratio: product and sum in double, rounded once.
float HeightOf(const ZSettings& z, float ratio) {
  return static_cast<float>(static_cast<double>(z.depth) * ratio + static_cast<double>(z.bottom));
}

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

// The text of one number, kept with the bits it was made from, so a value
// that repeats (x along a pass in Y) is formatted once.
struct CoordText {
  std::uint32_t bits = 0;
  int length = 0;
  char text[kCoordTextMax];

  void Set(float value) {
    const auto b = std::bit_cast<std::uint32_t>(value);
    if (b == bits && length != 0) return;
    bits = b;
    length = FormatCoord(value, text);
  }
};

struct PointText {
  CoordText x, y, z;
};

char* Put(char* out, const CoordText& coord) {
  std::memcpy(out, coord.text, kCoordTextMax);  // the buffer has the room
  return out + coord.length;
}

template <std::size_t N>
char* Put(char* out, const char (&literal)[N]) {
  std::memcpy(out, literal, N - 1);
  return out + (N - 1);
}

// Writes the passes of both files, StartPass and PostPoint of each vertex.
class PassWriter {
 public:
  PassWriter(const ZSettings& z, PendingFile& toolpath, PendingFile& lines)
      : z_(z), toolpath_(toolpath), lines_(lines) {
    clearance_.Set(z.clearance);
  }

  // One pass over count vertices from first, step apart; along_y chooses
  // the axis word.
  void Pass(const Vertex* first, std::ptrdiff_t step, int count, bool along_y) {
    StartPass(*first);
    const Vertex* v = first;
    for (int n = 0; n < count; ++n, v += step) PostPoint(*v, along_y);
  }

 private:
  void StartPass(const Vertex& v) {
    end_.x.Set(v.x);
    end_.y.Set(v.y);
    char* p = toolpath_.Line();
    p = Put(p, "G00Z");
    p = Put(p, clearance_);
    p = Put(p, "\r\nX");
    p = Put(p, end_.x);
    p = Put(p, "Y");
    p = Put(p, end_.y);
    p = Put(p, "\r\nG01\r\n");
    toolpath_.Done(p);
    last_z_ = kNoLastZ;
    end_.z.Set(HeightOf(z_, v.z));
    start_ = end_;
  }

  void PostPoint(const Vertex& v, bool along_y) {
    end_.x.Set(v.x);
    end_.y.Set(v.y);
    float z = HeightOf(z_, v.z);
    const bool z_word = z != last_z_;
    if (z_word) {
      if (last_z_ != kNoLastZ) {
        const float d = last_z_ - z;  // positive when this point lies lower
        if (d > 0 && d > z_.max_dip)
          z = last_z_ - z_.max_dip;
        else if (d < -z_.max_rise)
          z = last_z_ + z_.max_rise;
      }
      last_z_ = z;
    }
    end_.z.Set(z);

    char* p = toolpath_.Line();
    if (along_y) {
      p = Put(p, "Y");
      p = Put(p, end_.y);
    } else {
      p = Put(p, "X");
      p = Put(p, end_.x);
    }
    if (z_word) {
      p = Put(p, "Z");
      p = Put(p, end_.z);
    }
    p = Put(p, "\r\n");
    toolpath_.Done(p);

    p = lines_.Line();
    p = Put(p, "LINE   ");
    p = Put(p, start_.x);
    p = Put(p, ",");
    p = Put(p, start_.y);
    p = Put(p, ",");
    p = Put(p, start_.z);
    p = Put(p, ",");
    p = Put(p, end_.x);
    p = Put(p, ",");
    p = Put(p, end_.y);
    p = Put(p, ",");
    p = Put(p, end_.z);
    p = Put(p, ",10,1,1\r\n");
    lines_.Done(p);

    start_ = end_;
  }

  const ZSettings& z_;
  PendingFile& toolpath_;
  PendingFile& lines_;
  CoordText clearance_;
  float last_z_ = kNoLastZ;
  PointText start_;  // PrevPoint
  PointText end_;
};

// Writes every chosen direction; false as soon as either file fails.
bool WritePasses(const WorkingState& state, const bool (&dirs)[kDirBoxCount], const ZSettings& z,
                 PendingFile& toolpath, PendingFile& lines) {
  const Grid<Vertex>& grid = state.Vmap;
  const int nx = state.GridNX;
  const int ny = state.GridNY;
  const auto stride = static_cast<std::ptrdiff_t>(grid.Stride());
  PassWriter writer(z, toolpath, lines);
  auto failed = [&] { return toolpath.Failed() || lines.Failed(); };

  if (dirs[kCutUp])
    for (int i = 0; i <= nx && !failed(); ++i) writer.Pass(&grid(i, 0), 1, ny + 1, true);
  if (dirs[kCutDown])
    for (int i = 0; i <= nx && !failed(); ++i) writer.Pass(&grid(i, ny), -1, ny + 1, true);
  if (dirs[kCutLeft])
    for (int j = 0; j <= ny && !failed(); ++j) writer.Pass(&grid(0, j), stride, nx + 1, false);
  if (dirs[kCutRight])
    for (int j = 0; j <= ny && !failed(); ++j) writer.Pass(&grid(nx, j), -stride, nx + 1, false);
  return !failed();
}

// Puts both finished temporaries in place. The old toolpath is moved aside
// first and brought back if the line file cannot follow, so a failure
// leaves both files as they were. Returns the failure's message.
std::optional<Message> PlaceFiles(TextOutput& output, PendingFile& toolpath, PendingFile& lines) {
  std::string reason;
  std::string backup;
  if (auto reserved = output.CreateBeside(toolpath.Target(), backup, reason); !reserved)
    return WriteFailure(toolpath.Target(), reason);
  // Fails when there is no old toolpath, which is fine.
  const bool moved = output.Replace(toolpath.Target(), backup, reason);
  if (!moved) output.Remove(backup);

  // The failure of `target`, after the old toolpath is brought back.
  auto restore = [&](const std::string& target) -> Message {
    std::string why;
    if (!moved || output.Replace(backup, toolpath.Target(), why)) return WriteFailure(target, reason);
    return WriteFailure(target, reason, toolpath.Target(), backup);
  };

  if (!output.Replace(toolpath.Temp(), toolpath.Target(), reason)) return restore(toolpath.Target());
  toolpath.Placed();
  if (!output.Replace(lines.Temp(), lines.Target(), reason)) {
    if (moved) return restore(lines.Target());
    output.Remove(toolpath.Target());  // there was none before
    return WriteFailure(lines.Target(), reason);
  }
  lines.Placed();
  if (moved) output.Remove(backup);
  return std::nullopt;
}

// Creates, writes and places both files; the failure's message, if any.
std::optional<Message> WriteFiles(const WorkingState& state, const bool (&dirs)[kDirBoxCount],
                                  const ZSettings& z, TextOutput& output, PendingFile& toolpath,
                                  PendingFile& lines) {
  if (!toolpath.Create(output)) return WriteFailure(toolpath.Target(), toolpath.Reason());
  if (!lines.Create(output)) return WriteFailure(lines.Target(), lines.Reason());

  WritePasses(state, dirs, z, toolpath, lines);
  // The file that failed first is the one to name; a full disk would fail
  // the other one's last write as well.
  if (lines.Failed()) return WriteFailure(lines.Target(), lines.Reason());
  if (!toolpath.Finish()) return WriteFailure(toolpath.Target(), toolpath.Reason());
  if (!lines.Finish()) return WriteFailure(lines.Target(), lines.Reason());
  return PlaceFiles(output, toolpath, lines);
}

}  // namespace

bool PostOut(const WorkingState& state, const JobFields& fields, MessageSink& messages, TextOutput& output) {
  bool dirs[kDirBoxCount];
  bool any_dir = false;
  for (int d = 0; d < kDirBoxCount; ++d) any_dir |= dirs[d] = fields.DirChecked(d);
  if (!any_dir) {
    messages.Show(kNoDirectionMessage);
    return false;
  }

  const std::string path = fields.OutFile();
  const std::string line_path = path + ".cdl";
  if (path.empty()) {
    messages.Show(kNoFileMessage);
    return false;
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
    return false;
  }
  if (!(z.clearance > z.stock_top)) {
    messages.Show(kClearanceMessage);
    return false;
  }
  if (!(z.max_dip > 0)) {
    messages.Show(kDipMessage);
    return false;
  }
  if (!(z.max_rise > 0)) {
    messages.Show(kRiseMessage);
    return false;
  }
  // A number too large for single precision cannot be computed with.
  if (!RequireFinite(z.clearance, kZClearance, messages) ||
      !RequireFinite(z.stock_top, kZStockTop, messages) || !RequireFinite(z.bottom, kZBottom, messages) ||
      !RequireFinite(z.max_dip, kMaxDip, messages) || !RequireFinite(z.max_rise, kMaxRise, messages))
    return false;

  if (state.Vmap.Empty() || state.GridNX < 0 || state.GridNY < 0 || state.Vmap.MaxI() != state.GridNX ||
      state.Vmap.MaxJ() != state.GridNY) {
    messages.Show(kNoGridMessage);
    return false;
  }
  if (auto outside = CheckRange(state, z)) {
    messages.Show(*outside);
    return false;
  }

  PendingFile toolpath(path);
  PendingFile lines(line_path);
  if (auto failure = WriteFiles(state, dirs, z, output, toolpath, lines)) {
    toolpath.Discard(output);
    lines.Discard(output);
    messages.Show(*failure);
    return false;
  }
  messages.Show(kPostingCompleteMessage);
  return true;
}

}  // namespace tessary
