// Whole jobs through the Qt-free core, from pixels to the two files on disk:
// FillColorMatrix, BuildHeightmap (filters and cutter compensation ticked)
// and PostOut through the real FileOutput. The files' sizes and hashes are
// fixed numbers, so every machine the core is built for -- with or without
// the vector paths -- must write the same bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "fakes.h"
#include "heightmap/build_heightmap.h"
#include "image/color_matrix.h"
#include "model/field_values.h"
#include "model/job_settings.h"
#include "model/working_state.h"
#include "platform/text_output.h"
#include "posting/post_out.h"
#include "support/scratch_dir.h"

namespace tessary {
namespace {

using testing::RecordingMessages;
using testing::RecordingProgress;

// 64-bit FNV-1a.
std::uint64_t Fnv1a(const std::string& bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  // The bytes are read as unsigned char because a negative char would be sign-extended and change
  // the upper bits of the hash.
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::string ReadFile(const std::filesystem::path& path) {
  // Binary mode keeps line ends as they are on disk, which the size and hash depend on. A file
  // that cannot be opened gives an empty string, so its digest fails to match instead of stopping
  // the test.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Each channel keeps only its low 8 bits, so 256 becomes 0; Ramps relies on this wrap for its
// rings.
std::uint32_t Argb(int r, int g, int b) {
  return 0xff000000u | static_cast<std::uint32_t>(r & 255) << 16 | static_cast<std::uint32_t>(g & 255) << 8 |
         static_cast<std::uint32_t>(b & 255);
}

// The pictures, pixel (x, y) with y = 0 the top row.
using Pattern = std::function<std::uint32_t(int x, int y, int width, int height)>;

// Red and green ramps across and down, blue in rings about the centre.
std::uint32_t Ramps(int x, int y, int width, int height) {
  // Doubling the coordinates keeps the centre exact in integers when a side is odd. At the corner
  // (0, 0) of the 97 by 61 picture blue is (9409 + 3721) / 7 = 1875, which Argb wraps to 83.
  const int dx = 2 * x - width, dy = 2 * y - height;
  // Dividing by width - 1 and height - 1 brings the last column and row to exactly 255, and needs
  // a picture at least two pixels wide and high.
  return Argb(255 * x / (width - 1), 255 * y / (height - 1), (dx * dx + dy * dy) / 7);
}

// Squares of 9 pixels in four colours, and a disc of white.
std::uint32_t Checks(int x, int y, int width, int height) {
  const int dx = x - width / 3, dy = y - height / 2;
  // The disc's radius is a fifth of the width: for 128 pixels the limit is 16384 / 25 = 655, about
  // 25.6 squared.
  if (dx * dx + dy * dy < width * width / 25) return Argb(255, 255, 255);
  static const std::uint32_t kColors[4] = {Argb(0, 0, 0), Argb(200, 30, 90), Argb(40, 220, 10),
                                           Argb(128, 128, 255)};
  // Each row of squares starts two colours further on, so every second row repeats.
  return kColors[(x / 9 + 2 * (y / 9)) % 4];
}

// Pseudo-random pixels from the position alone, alpha varied too (it is
// ignored).
std::uint32_t Noise(int x, int y, int, int) {
  // The arithmetic is unsigned and 32 bits wide, so it wraps the same way on every machine and the
  // picture never varies.
  std::uint32_t v = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  v ^= v >> 15;
  return v;
}

// Sharp ridges: a few columns and rows at full height on black.
std::uint32_t Ridges(int x, int y, int, int) {
  // In the 64 by 80 picture this marks columns 0, 17, 34 and 51, rows 5, 28, 51 and 74, and the
  // diagonal from the top left corner.
  const bool ridge = x % 17 == 0 || y % 23 == 5 || x == y;
  return ridge ? Argb(250, 250, 250) : Argb(5, 5, 5);
}

struct FileDigest {
  std::size_t size;
  std::uint64_t hash;
  bool operator==(const FileDigest&) const = default;
};

// As the table below writes it.
void PrintTo(const FileDigest& d, std::ostream* out) {
  char text[64];
  // A failed comparison prints a digest in the table's own notation. The cast is needed because
  // uint64_t is unsigned long on some platforms, which does not match %llx.
  std::snprintf(text, sizeof text, "{%zu, 0x%016llxull}", d.size, static_cast<unsigned long long>(d.hash));
  *out << text;
}

// One whole job: a picture, the changes made to the default field values, and the digests expected
// of the two files.
struct Job {
  const char* name;
  int width, height;
  Pattern pattern;
  std::function<void(FieldValues&)> edit;
  FileDigest toolpath, lines;
};

// Googletest would otherwise print the parameter as raw bytes.
void PrintTo(const Job& job, std::ostream* out) { *out << job.name; }

// The digests cover every byte written, so changing a pattern, a size or a field of a job means
// recording new ones for it.
const Job kJobs[] = {
    {"ramps, squared, default cutter, up and right", 97, 61, Ramps,
     [](FieldValues& f) {
       f.bound[kHorzCuts] = "60";
       f.bound[kVertCuts] = "40";
       f.filter[kHeightSquared] = true;
       f.dir[kCutRight] = true;
     },
     {79809, 0x3320aecfbd7bb490ull},
     {266789, 0x54ffc454cef8e4d6ull}},
    {"checks, inverted and amplified, large cutter, every direction", 128, 128, Checks,
     [](FieldValues& f) {
       f.color[kInvertGreen] = true;
       f.color[kIgnoreBlue] = true;
       f.filter[kInvertHeight] = true;
       f.filter[kTopBottomAmp] = true;
       f.bound[kCutterDia] = ".25";
       f.bound[kMaxDip] = ".004";
       f.bound[kMaxRise] = ".02";
       f.dir = {true, true, true, true};
     },
     {129894, 0x62382d2c85fc13c8ull},
     {518844, 0x2bf2cd3740b021cbull}},
    {"noise, rooted, off-centre part, down and left", 203, 150, Noise,
     [](FieldValues& f) {
       f.bound[kPartLeft] = "-1.5";
       f.bound[kPartBottom] = "2.25";
       f.bound[kPartWidth] = "3";
       f.bound[kPartHeight] = "2";
       f.bound[kZClearance] = ".5";
       f.bound[kZStockTop] = ".125";
       f.bound[kZBottom] = "-.375";
       f.bound[kHorzCuts] = "151";
       f.bound[kVertCuts] = "99";
       f.bound[kCutterDia] = ".1875";
       f.bound[kFeedRate] = "42.5";
       f.filter[kHeightRooted] = true;
       f.dir = {false, true, true, false};
     },
     {494169, 0xbe569df43bdeb971ull},
     {1741923, 0x537d9088d423bbbcull}},
    {"ridges, every filter, fine grid, ignore red", 64, 80, Ridges,
     [](FieldValues& f) {
       f.color[kIgnoreRed] = true;
       f.color[kInvertBlue] = true;
       f.filter = {true, true, true, true};
       // More cuts than the picture has pixels in either direction, unlike the other jobs.
       f.bound[kHorzCuts] = "127";
       f.bound[kVertCuts] = "133";
       f.bound[kCutterDia] = ".03";
       f.dir = {true, false, false, true};
     },
     {312364, 0x0461f2bb29570a62ull},
     {2002976, 0xbeca585dc3a84b95ull}},
};

class CoreOutput : public ::testing::TestWithParam<Job> {};

TEST_P(CoreOutput, WritesTheRecordedBytes) {
  const Job& job = GetParam();
  // The cast comes before the multiplication so that the product is formed in size_t and not in
  // int.
  std::vector<std::uint32_t> argb(static_cast<std::size_t>(job.width) * job.height);
  for (int y = 0; y < job.height; ++y)
    for (int x = 0; x < job.width; ++x)
      argb[static_cast<std::size_t>(y) * job.width + x] = job.pattern(x, y, job.width, job.height);

  WorkingState state;
  state.ImageWidth = job.width;
  state.ImageHeight = job.height;
  // Resize is given the last column and row, not the counts: 96 and 60 for the 97 by 61 picture.
  state.ColorMatrix.Resize(job.width - 1, job.height - 1);
  FillColorMatrix(argb.data(), job.width, job.height, job.width, state.ColorMatrix.Data());
  state.ImageLoaded = true;

  testing::ScratchDir folder;
  FieldValues fields;
  fields.cutter_comp = true;
  fields.out_file = folder / "job.nc";
  // The edit runs last, so a job could override the compensation and path set above; none in the
  // table does.
  job.edit(fields);

  RecordingMessages messages;
  RecordingProgress progress;
  // PostOut works on the same state, so a failed build ends the test here and not later with a
  // puzzling digest.
  ASSERT_EQ(BuildHeightmap(state, fields, messages, progress), BuildResult::kBuilt);
  FileOutput output;
  ASSERT_TRUE(PostOut(state, fields, messages, output, progress));
  // Both steps report to the same sink, so a warning from either one fails the test even if the
  // files are right.
  ASSERT_EQ(messages.shown, std::vector<std::string>{"posting complete"});

  const std::string toolpath = ReadFile(folder / "job.nc"), lines = ReadFile(folder / "job.nc.cdl");
  // The size stands beside the hash so that a failure also shows whether the file grew, shrank or
  // kept its length.
  const FileDigest toolpath_digest{toolpath.size(), Fnv1a(toolpath)}, lines_digest{lines.size(), Fnv1a(lines)};
  EXPECT_EQ(toolpath_digest, job.toolpath) << "the toolpath of " << job.name;
  EXPECT_EQ(lines_digest, job.lines) << "the line file of " << job.name;
}

INSTANTIATE_TEST_SUITE_P(Jobs, CoreOutput, ::testing::ValuesIn(kJobs),
                         [](const ::testing::TestParamInfo<Job>& info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // descriptive names cannot be used. The index follows the table's
                           // order, and inserting a job renames those after it.
                           return "Job" + std::to_string(info.index);
                         });

}  // namespace
}  // namespace tessary
