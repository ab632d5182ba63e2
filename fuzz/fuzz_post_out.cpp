// PostOut on small grids and any field texts, into an in-memory folder that
// may hold earlier files and may fail a write. When it reports "posting
// complete" both files must be exactly what the plain posting rule gives:
// every line well formed and ended by CR LF, the pass and point counts the
// directions imply, numbers in plain decimal. Otherwise it showed one
// message and the folder is as it was. The same holds whatever threads and
// blocks of passes make the text.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fakes.h"
#include "fuzz_check.h"
#include "hardening/output_grammar.h"
#include "model/field_values.h"
#include "model/job_settings.h"
#include "model/working_state.h"
#include "format/format_coord_reference.h"
#include "support/memory_files.h"
#include "posting/post_out.h"

namespace {

using tessary::Vertex;
using tessary::testing::ReferenceFormatCoord;

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  float Float() {
    std::uint8_t b[4] = {Byte(), Byte(), Byte(), Byte()};
    float f;
    std::memcpy(&f, b, 4);
    return f;
  }
  std::string Text() {
    const int length = Byte() % 12;
    std::string text;
    for (int k = 0; k < length; ++k) text += static_cast<char>(Byte());
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Field texts worth trying more often than random bytes find them.
const char* const kTexts[] = {"0", "0.1", "-.1", ".01", "1", "-1", "1e999", "-1e999", "3e38", "-3e38", "1e-45",
                              "32767", "32767.5", "-32768.5", "&H7FFF", "abc", "", "-0", "9999", "0.25", "-0.5"};

std::string FieldText(Bytes& in) {
  const std::uint8_t choice = in.Byte();
  if (choice < 128) return kTexts[choice % (sizeof kTexts / sizeof *kTexts)];
  return in.Text();
}

std::string Coord(float value) { return ReferenceFormatCoord(value).value_or("<none>"); }

struct Expected {
  std::string toolpath, lines;
};

// The posting rule, step by step.
Expected Reference(const tessary::WorkingState& state, const bool (&dirs)[4], float clearance, float top,
                   float bottom, float dip, float rise) {
  const float depth = top - bottom;
  Expected out;
  auto height = [&](const Vertex& v) {
    return static_cast<float>(static_cast<double>(depth) * v.z + static_cast<double>(bottom));
  };
  auto pass = [&](int i0, int j0, int di, int dj, int count, bool along_y) {
    const Vertex& first = state.Vmap(i0, j0);
    out.toolpath += "G00Z" + Coord(clearance) + "\r\n";
    out.toolpath += "X" + Coord(first.x) + "Y" + Coord(first.y) + "\r\n";
    out.toolpath += "G01\r\n";
    float last_z = 9999;
    float prev[3] = {first.x, first.y, height(first)};
    for (int n = 0; n < count; ++n) {
      const Vertex& v = state.Vmap(i0 + n * di, j0 + n * dj);
      std::string line = along_y ? "Y" + Coord(v.y) : "X" + Coord(v.x);
      float z = height(v);
      if (z != last_z) {
        if (last_z != 9999) {
          const float d = last_z - z;
          if (d > 0 && d > dip) z = last_z - dip;
          if (d < -rise) z = last_z + rise;
        }
        line += "Z" + Coord(z);
        last_z = z;
      }
      out.toolpath += line + "\r\n";
      out.lines += "LINE   " + Coord(prev[0]) + "," + Coord(prev[1]) + "," + Coord(prev[2]) + "," + Coord(v.x) +
                   "," + Coord(v.y) + "," + Coord(z) + ",10,1,1\r\n";
      prev[0] = v.x, prev[1] = v.y, prev[2] = z;
    }
  };
  const int nx = state.GridNX, ny = state.GridNY;
  if (dirs[0])
    for (int i = 0; i <= nx; ++i) pass(i, 0, 0, 1, ny + 1, true);
  if (dirs[1])
    for (int i = 0; i <= nx; ++i) pass(i, ny, 0, -1, ny + 1, true);
  if (dirs[2])
    for (int j = 0; j <= ny; ++j) pass(0, j, 1, 0, nx + 1, false);
  if (dirs[3])
    for (int j = 0; j <= ny; ++j) pass(nx, j, -1, 0, nx + 1, false);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const int nx = in.Byte() % 16, ny = in.Byte() % 16;
  const std::uint8_t flags = in.Byte();
  const std::uint8_t mode = in.Byte();

  tessary::FieldValues fields;
  for (int d = 0; d < 4; ++d) fields.dir[d] = (flags >> d) & 1;
  if (flags & 0x10) fields.out_file = "/out/job.nc";
  const int field_index[5] = {tessary::kZClearance, tessary::kZStockTop, tessary::kZBottom, tessary::kMaxDip,
                              tessary::kMaxRise};
  for (int k = 0; k < 5; ++k)
    if (in.Byte() & 1) fields.bound[field_index[k]] = FieldText(in);

  tessary::WorkingState state;
  state.GridNX = nx;
  state.GridNY = ny;
  state.Vmap.Resize(nx, ny);
  // x and y on a regular grid from a corner and a step, or any floats;
  // heights as ratios of 255, or any floats.
  const float left = (mode & 1) ? in.Float() : in.Byte() - 128.0f, step = (mode & 1) ? in.Float() : 0.02f;
  for (int i = 0; i <= nx; ++i)
    for (int j = 0; j <= ny; ++j) {
      Vertex& v = state.Vmap(i, j);
      if (mode & 2) {
        v.x = in.Float();
        v.y = in.Float();
      } else {
        v.x = static_cast<float>(i * static_cast<double>(step) + left);
        v.y = static_cast<float>(j * static_cast<double>(step) + left);
      }
      v.z = (mode & 4) ? in.Float() : in.Byte() / 255.0f;
    }
  if (mode & 8) state.GridNX += 1;  // a grid of another size than the bounds say

  tessary::testing::MemoryFiles files;
  if (mode & 16) files.files = {{"/out/job.nc", "old toolpath"}, {"/out/job.nc.cdl", "old lines"}};
  if (mode & 32) {
    files.faults.write = (mode & 64) ? "/out/job.nc.cdl" : "/out/job.nc";
    files.faults.write_after = in.Byte() * 64u;
  }
  if (mode & 128) files.faults.replace = (flags & 32) ? "/out/job.nc.cdl" : "/out/job.nc";
  const auto before = files.files;
  // How the text is made (past the end of the input: chosen by PostOut).
  const tessary::TextWorkers workers{in.Byte() % 5 - 1, in.Byte() % 8};

  tessary::testing::RecordingMessages messages;
  const bool posted = tessary::PostOut(state, fields, messages, files, tessary::NoProgress(), workers);
  FUZZ_CHECK(messages.shown.size() == 1, std::to_string(messages.shown.size()) + " messages");
  if (!posted) {
    FUZZ_CHECK(messages.shown[0] != "posting complete");
    FUZZ_CHECK(files.files == before, "a refused or failed posting changed the folder: " + messages.shown[0]);
    return 0;
  }
  FUZZ_CHECK(messages.shown[0] == "posting complete", messages.shown[0]);
  FUZZ_CHECK(files.files.size() == 2, std::to_string(files.files.size()) + " files after posting");

  const bool dirs[4] = {fields.dir[0], fields.dir[1], fields.dir[2], fields.dir[3]};
  auto read = [&](int index) { return static_cast<float>(tessary::ParseNumber(fields.bound[index])); };
  const Expected expected = Reference(state, dirs, read(tessary::kZClearance), read(tessary::kZStockTop),
                                      read(tessary::kZBottom), read(tessary::kMaxDip), read(tessary::kMaxRise));
  const std::string& toolpath = files.files["/out/job.nc"];
  const std::string& lines = files.files["/out/job.nc.cdl"];

  const std::size_t passes_y = (dirs[0] + dirs[1]) * static_cast<std::size_t>(nx + 1);
  const std::size_t passes_x = (dirs[2] + dirs[3]) * static_cast<std::size_t>(ny + 1);
  const std::size_t points = passes_y * (ny + 1) + passes_x * (nx + 1);
  const std::string error = tessary::testing::CheckPostedFiles(toolpath, lines, passes_x + passes_y, points);
  FUZZ_CHECK(error.empty(), error);
  FUZZ_CHECK(toolpath == expected.toolpath, "the toolpath differs from the posting rule");
  FUZZ_CHECK(lines == expected.lines, "the line file differs from the posting rule");
  return 0;
}
