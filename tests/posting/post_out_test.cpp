/*
 * Runs the whole posting, from field values and a vertex grid to the two output files, and checks
 * that a job either completes or is refused, stopped or failed with one message and the files as
 * they were. Tests start from a small grid and a default job and change what they are about.
 * In-memory files supply faults and counters that make failing steps and their order visible; a
 * real folder serves for links and system errors. The expected results rest on an order of work:
 * checks, text into temporaries, old toolpath aside, renames, removal of backups, folder sync.
 */
#include "posting/post_out.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fakes.h"
#include "model/field_values.h"
#include "model/working_state.h"
#include "platform/text_output.h"
#include "format/format_coord.h"
#include "support/memory_files.h"
#include "support/read_file.h"
#include "support/scratch_dir.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using testing::MemoryFiles;
using testing::ReadFile;
using testing::WriteFile;
using testing::RecordingMessages;

const std::string kComplete = "posting complete";

// A grid of (nx + 1) x (ny + 1) vertices at x = i x step, y = j x step,
// all of height ratio z.
WorkingState FlatGrid(int nx, int ny, float z, double step = 0.02) {
  // GridNX and GridNY must agree with the size given to Vmap, or PostOut refuses the grid. The
  // coordinate is computed as index x step in double and rounded once to float; tests that predict
  // coordinate text repeat that formula.
  WorkingState state;
  state.GridNX = nx;
  state.GridNY = ny;
  state.Vmap.Resize(nx, ny);
  for (int i = 0; i <= nx; ++i)
    for (int j = 0; j <= ny; ++j)
      state.Vmap(i, j) = Vertex{static_cast<float>(i * step), static_cast<float>(j * step), z};
  return state;
}

// What a test leaves unset comes from the defaults of FieldValues, and the expected text below
// builds on them: a height ratio r gives Z = 0.1 x r - 0.1, the clearance is 0.1, and the one
// direction switched on runs along rising y.
FieldValues Job(const std::string& out_file) {
  FieldValues fields;
  fields.out_file = out_file;
  return fields;
}

// The lines of a file that must end every line with CR LF.
std::vector<std::string> CrLfLines(const std::string& text) {
  // Empty text gives no lines and no failure, and reading a missing file through the map's
  // operator[] gives empty text, so a caller has to check the number or content of the lines as
  // well.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "text after the last CR LF: " << text.substr(start, 40);
      break;
    }
    lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(lines.back().find_first_of("\r\n"), std::string::npos) << "a bare CR or LF in " << lines.back();
    start = end + 2;
  }
  return lines;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  // std::getline yields no part after a final separator, so "a,b," splits into two parts. In a
  // line record, parts 0 to 2 are the start point, with the LINE prefix in part 0, and parts 3 to
  // 5 are the end point.
  std::vector<std::string> parts;
  std::stringstream stream(text);
  for (std::string part; std::getline(stream, part, separator);) parts.push_back(part);
  return parts;
}

// Uses the same formatter as the expected output is made of, so comparisons through it check which
// value is written; the literal strings in other tests check how a value is spelled.
std::string Coord(float value) { return FormatCoord(value).value(); }

using TempDir = tessary::testing::ScratchDir;

// --- The checks before anything is written ---------------------------------

struct Refusal {
  // Serves as the trace label and also as the key by which the early-check test sorts the rows, so
  // it must be unique and a renamed row must be renamed there too.
  const char* what;
  // Applied to a job that would otherwise post, so the refusal can come only from what the edit
  // changes. It gets both arguments because some refusals lie in the fields and others in the
  // grid.
  std::function<void(FieldValues&, WorkingState&)> edit;
  std::string message;
};

// These strings must stay above kRefusals. Globals in one source file are initialized in the order
// they are defined, and the table copies the strings while it is being built.
const std::string kDirMessage = "You must have at least one direction of cut selected";
const std::string kBottomMessage = "The bottom depth must be less than the top of stock";
const std::string kClearanceMessage = "the clearance on Z must be more than the top of stock";
const std::string kDipMessage =
    "the maximum dip must be more than zero. it can be set to a large number to nullify max dip";
const std::string kRiseMessage =
    "the maximum rise must be more than zero. it can be set to a large number to nullify max rise";
// The rows complete this with the axis and the value. The upper end is 32767 itself, so 32767.5 is
// outside. For Z the computed height counts, not the field: a bottom of -70000 under a top of 0 at
// ratio 0.5 gives -35000.
const std::string kOutside = "A coordinate of the toolpath lies outside -32768 ... 32767: ";

// Rows with two bad inputs pin down which check comes first: direction, file, bottom against top,
// clearance against top, Max Dip, Max Rise, and only then numbers that are too large. Reordering
// the checks changes the message such a row gets.
const Refusal kRefusals[] = {
    {"no direction and no file",
     [](FieldValues& f, WorkingState&) {
       f.dir = {};
       f.out_file = "";
     },
     kDirMessage},
    {"no file and a bad Z",
     [](FieldValues& f, WorkingState&) {
       f.out_file = "";
       f.bound[kZBottom] = "0";
     },
     "No file selected"},
    {"bottom equal to top", [](FieldValues& f, WorkingState&) { f.bound[kZBottom] = "0"; }, kBottomMessage},
    {"bottom above top, clearance equal to top",
     [](FieldValues& f, WorkingState&) {
       f.bound[kZBottom] = ".5";
       f.bound[kZClearance] = "0";
     },
     kBottomMessage},
    {"clearance equal to top", [](FieldValues& f, WorkingState&) { f.bound[kZClearance] = "0"; },
     kClearanceMessage},
    {"clearance below top, no dip",
     [](FieldValues& f, WorkingState&) {
       f.bound[kZClearance] = "-.05";
       f.bound[kMaxDip] = "0";
     },
     kClearanceMessage},
    {"dip zero, rise zero",
     [](FieldValues& f, WorkingState&) {
       f.bound[kMaxDip] = "0";
       f.bound[kMaxRise] = "0";
     },
     kDipMessage},
    {"dip negative", [](FieldValues& f, WorkingState&) { f.bound[kMaxDip] = "-.01"; }, kDipMessage},
    {"rise zero", [](FieldValues& f, WorkingState&) { f.bound[kMaxRise] = "0"; }, kRiseMessage},
    {"rise negative", [](FieldValues& f, WorkingState&) { f.bound[kMaxRise] = "-1"; }, kRiseMessage},
    {"infinite clearance, no rise",
     [](FieldValues& f, WorkingState&) {
       // 1e999 exceeds even a double and acts as infinity, which passes the test of being more
       // than the top of stock. The job therefore gets as far as the Max Rise check, whose message
       // comes before the one about size.
       f.bound[kZClearance] = "1e999";
       f.bound[kMaxRise] = "0";
     },
     kRiseMessage},
    {"infinite clearance", [](FieldValues& f, WorkingState&) { f.bound[kZClearance] = "1e999"; },
     "The number in \"Z Clearance:\" is too large."},
    {"infinite bottom", [](FieldValues& f, WorkingState&) { f.bound[kZBottom] = "-1e999"; },
     "The number in \"Z Bottom:\" is too large."},
    {"rise beyond single precision", [](FieldValues& f, WorkingState&) { f.bound[kMaxRise] = "1e39"; },
     "The number in \"Max Rise:\" is too large."},
    {"no grid", [](FieldValues&, WorkingState& s) { s.Vmap.Clear(); }, "There is no vertex grid to post."},
    {"grid of another size", [](FieldValues&, WorkingState& s) { s.GridNX = 12; },
     "There is no vertex grid to post."},
    {"clearance beyond range", [](FieldValues& f, WorkingState&) { f.bound[kZClearance] = "40000"; },
     kOutside + "Z Clearance 40000."},
    {"x beyond range", [](FieldValues&, WorkingState& s) { s.Vmap(3, 0).x = 40000.5f; },
     kOutside + "X 40000.5."},
    {"y beyond range", [](FieldValues&, WorkingState& s) { s.Vmap(2, 10).y = -32769; },
     kOutside + "Y -32769."},
    {"x at the upper end", [](FieldValues&, WorkingState& s) { s.Vmap(1, 1).x = 32767.5f; },
     kOutside + "X 32767.5."},
    {"a depth beyond range", [](FieldValues& f, WorkingState&) { f.bound[kZBottom] = "-70000"; },
     kOutside + "Z -35000."},
    {"a height that is not a number",
     [](FieldValues&, WorkingState& s) { s.Vmap(5, 5).z = std::numeric_limits<float>::quiet_NaN(); },
     "A coordinate of the toolpath is not a number: Z."},
};

TEST(PostOutChecks, EachRefusalShowsItsOneMessageAndTouchesNoFile) {
  for (const Refusal& refusal : kRefusals) {
    SCOPED_TRACE(refusal.what);
    // Grid and fields are built anew for each row, since the edit changes them in place and one
    // row's fault would otherwise carry over to the next.
    WorkingState state = FlatGrid(10, 10, 0.5f);
    FieldValues fields = Job("/out/job.nc");
    refusal.edit(fields, state);
    MemoryFiles files;
    files.files["/out/job.nc"] = "old";
    RecordingMessages messages;

    EXPECT_FALSE(PostOut(state, fields, messages, files, NoProgress()));
    EXPECT_EQ(messages.shown, std::vector<std::string>{refusal.message});
    // Comparing contents alone would miss a file that was created and then cleaned up; the counter
    // shows that no creation was even tried.
    EXPECT_EQ(files.creates, 0);
    EXPECT_EQ(files.files, (std::map<std::string, std::string>{{"/out/job.nc", "old"}}));
  }
}

// The checks a window makes before the long work: the same refusal as
// the posting's for everything that needs no heights, nothing for the rest.
TEST(PostOutChecks, TheEarlyChecksRefuseWhatNeedsNoHeightsWithTheSameMessage) {
  // Range and NaN checks on coordinates need the grid, so these rows must pass the early check.
  // The clearance of 40000 is among them although it is a field, as its range is checked together
  // with the coordinates.
  const std::set<std::string> need_heights = {"no grid",        "grid of another size", "clearance beyond range",
                                              "x beyond range", "y beyond range",       "x at the upper end",
                                              "a depth beyond range", "a height that is not a number"};
  for (const Refusal& refusal : kRefusals) {
    SCOPED_TRACE(refusal.what);
    WorkingState state = FlatGrid(10, 10, 0.5f);
    FieldValues fields = Job("/out/job.nc");
    refusal.edit(fields, state);
    RecordingMessages messages;
    // True when the early check refuses. Rows that need heights must then show no message at all,
    // so that the long work can start without a false alarm.
    const bool early = !CheckPostFields(fields, messages);
    EXPECT_EQ(early, need_heights.count(refusal.what) == 0);
    EXPECT_EQ(messages.shown, early ? std::vector<std::string>{refusal.message} : std::vector<std::string>{});
  }
  // A dialect that needs a feed refuses a Feed Rate of 0 early, in the posting's words.
  FieldValues fields = Job("/out/job.nc");
  // A Feed Rate of 0 is refused because of the dialect alone: the same fields pass at the end of
  // this test, where the check runs with default output settings.
  fields.bound[kFeedRate] = "0";
  OutputSettings grbl;
  grbl.dialect = Dialect::kGrbl;
  RecordingMessages early, late;
  EXPECT_FALSE(CheckPostFields(fields, early, grbl));
  MemoryFiles files;
  EXPECT_FALSE(PostOut(FlatGrid(10, 10, 0.5f), fields, late, files, NoProgress(), {}, std::nullopt, grbl));
  // Without this, two empty message lists would compare equal and the test would pass with nothing
  // shown.
  ASSERT_EQ(early.shown.size(), 1u);
  EXPECT_EQ(early.shown, late.shown);
  RecordingMessages plain;
  EXPECT_TRUE(CheckPostFields(fields, plain));
  EXPECT_TRUE(plain.shown.empty());
}

TEST(PostOutChecks, ARefusedJobLeavesTheFileOnDiskUntouched) {
  TempDir dir;
  WriteFile(dir / "job.nc", "old toolpath\r\n");
  WorkingState state = FlatGrid(10, 10, 0.5f);
  FieldValues fields = Job(dir / "job.nc");
  fields.bound[kMaxDip] = "0";
  RecordingMessages messages;
  FileOutput output;

  EXPECT_FALSE(PostOut(state, fields, messages, output, NoProgress()));
  EXPECT_EQ(messages.shown, std::vector<std::string>{kDipMessage});
  EXPECT_EQ(ReadFile(dir / "job.nc"), "old toolpath\r\n");
  // The listing covers the whole folder, so a leftover temporary or a new .cdl file would show
  // here too.
  EXPECT_EQ(dir.Names(), std::set<std::string>{"job.nc"});
}

// --- What is written ---------------------------------------------------------

TEST(PostOutFiles, TheWorkedExampleMatchesTheGoldenFilesByteForByte) {
  // Two passes over seven points: the heights of the example, then a pass
  // that climbs in steps of Max Rise and keeps a repeated depth unwritten.
  const float first[] = {1, 0.5f, 0.5f, 0.85f, 1, 1, 1};
  // With two grid lines in x and seven points in y, each array fills one pass of the default
  // direction, in the order in which the points are cut.
  const float second[] = {0, 0, 0.25f, 0.25f, 1, 0.9f, 0.9f};
  WorkingState state = FlatGrid(1, 6, 0);
  for (int j = 0; j <= 6; ++j) {
    state.Vmap(0, j).z = first[j];
    state.Vmap(1, j).z = second[j];
  }
  TempDir dir;
  FieldValues fields = Job(dir / "example.nc");
  RecordingMessages messages;
  FileOutput output;

  EXPECT_TRUE(PostOut(state, fields, messages, output, NoProgress()));
  EXPECT_EQ(messages.shown, std::vector<std::string>{kComplete});
  // The comparison takes in number format, record layout and line endings, so an intended change
  // to one of them means that both golden files have to be renewed.
  EXPECT_EQ(ReadFile(dir / "example.nc"), ReadFile(TEST_DATA_DIR "/posting/worked_example.nc"));
  EXPECT_EQ(ReadFile(dir / "example.nc.cdl"), ReadFile(TEST_DATA_DIR "/posting/worked_example.nc.cdl"));
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"example.nc", "example.nc.cdl"}));
}

TEST(PostOutFiles, DropsOfExactlyMaxDipAreTakenWholeAndClimbsAreCut) {
  WorkingState state = FlatGrid(0, 3, 0);
  // With top 0 and bottom -0.5 the wanted depths are 0, -0.25, -0.5 and 0. All are exact in
  // binary, so both drops equal Max Dip with no rounding error. The last climb of 0.5 is cut to
  // 0.25 and ends at -0.25.
  const float heights[] = {1, 0.5f, 0, 1};
  for (int j = 0; j <= 3; ++j) state.Vmap(0, j).z = heights[j];
  FieldValues fields = Job("job.nc");
  fields.bound[kZClearance] = "0.25";
  fields.bound[kZStockTop] = "0";
  fields.bound[kZBottom] = "-0.5";
  fields.bound[kMaxDip] = "0.25";
  fields.bound[kMaxRise] = "0.25";
  MemoryFiles files;
  RecordingMessages messages;

  EXPECT_TRUE(PostOut(state, fields, messages, files, NoProgress()));
  EXPECT_EQ(files.files["job.nc"],
            "G00Z0.25\r\nX0.Y0.\r\nG01\r\nY0.Z0.\r\nY0.02Z-0.25\r\nY0.04Z-0.5\r\nY0.06Z-0.25\r\n");
  EXPECT_EQ(CrLfLines(files.files["job.nc.cdl"]),
            (std::vector<std::string>{
                "LINE   0.,0.,0.,0.,0.,0.,10,1,1", "LINE   0.,0.,0.,0.,0.02,-0.25,10,1,1",
                "LINE   0.,0.02,-0.25,0.,0.04,-0.5,10,1,1", "LINE   0.,0.04,-0.5,0.,0.06,-0.25,10,1,1"}));
}

TEST(PostOutFiles, ADropThatRoundsToExactlyMaxDipIsNotLimited) {
  // d = float(1 - 2^-30) is 1, equal to Max Dip: the tiny height stays
  // ("0", not whole) rather than becoming 1 - 1 ("0.").
  WorkingState state = FlatGrid(0, 1, 0);
  state.Vmap(0, 0).z = 1;
  state.Vmap(0, 1).z = std::ldexp(1.0f, -30);
  FieldValues fields = Job("job.nc");
  // Top 1 and bottom 0 make Z equal to the height ratio itself, so the tiny height reaches the
  // limit check unscaled.
  fields.bound[kZClearance] = "2";
  fields.bound[kZStockTop] = "1";
  fields.bound[kZBottom] = "0";
  fields.bound[kMaxDip] = "1";
  fields.bound[kMaxRise] = "1";
  MemoryFiles files;
  RecordingMessages messages;

  ASSERT_TRUE(PostOut(state, fields, messages, files, NoProgress()));
  // The spelling gives the answer away: a limit that also acted on equality would subtract 1 from
  // 1 and write Z0. with a point, while the untouched tiny height is written as Z0.
  EXPECT_EQ(files.files["job.nc"], "G00Z2.\r\nX0.Y0.\r\nG01\r\nY0.Z1.\r\nY0.02Z0\r\n");
}

TEST(PostOutFiles, LargeDipAndRiseLeaveEveryHeightAsComputed) {
  WorkingState state = FlatGrid(0, 9, 0);
  const float heights[] = {0.3f, 1, 0, 0.7f, 0.7f, 0.05f, 1, 0.2f, 0.9f, 0};
  for (int j = 0; j <= 9; ++j) state.Vmap(0, j).z = heights[j];
  FieldValues fields = Job("job.nc");
  // The depths lie between -0.1 and 0, so no step between neighbours comes near 1000 and neither
  // limit can act.
  fields.bound[kMaxDip] = "1000";
  fields.bound[kMaxRise] = "1000";
  MemoryFiles files;
  RecordingMessages messages;

  ASSERT_TRUE(PostOut(state, fields, messages, files, NoProgress()));
  std::vector<std::string> records = CrLfLines(files.files["job.nc.cdl"]);
  ASSERT_EQ(records.size(), 10u);
  for (int j = 0; j <= 9; ++j) {
    // The product and sum are taken in double from single-precision constants and rounded to float
    // once at the end. Doing it all in float could differ in the last bit and so in the text.
    const float z = static_cast<float>(static_cast<double>(0.1f) * heights[j] + static_cast<double>(-0.1f));
    EXPECT_EQ(Split(records[j], ',')[5], Coord(z)) << "point " << j;
  }
}

TEST(PostOutFiles, AllFourDirectionsInOrderOnTheDefaultGrid) {
  WorkingState state = FlatGrid(50, 50, 0.5f);  // every height -0.05
  FieldValues fields = Job("/out/part.nc");
  fields.dir = {true, true, true, true};
  MemoryFiles files;
  RecordingMessages messages;

  ASSERT_TRUE(PostOut(state, fields, messages, files, NoProgress()));
  EXPECT_EQ(messages.shown, std::vector<std::string>{kComplete});
  const std::vector<std::string> lines = CrLfLines(files.files["/out/part.nc"]);
  const std::vector<std::string> records = CrLfLines(files.files["/out/part.nc.cdl"]);
  // A direction has 51 passes. Each writes 3 opening lines (lift, move over, G01) and 51 points,
  // so 54 lines, while the line file gets one record per point and none for the rapids.
  ASSERT_EQ(lines.size(), 4u * 51 * 54);
  ASSERT_EQ(records.size(), 4u * 51 * 51);

  auto at = [](int n) { return Coord(static_cast<float>(n * 0.02)); };
  for (int block = 0; block < 4; ++block) {
    // Blocks 0 and 1 run along y, rising then falling, and blocks 2 and 3 do the same along x. The
    // pass number picks the fixed coordinate, which rises in all four.
    const bool along_y = block < 2;
    const bool falling = block % 2 == 1;
    for (int pass = 0; pass <= 50; ++pass) {
      SCOPED_TRACE("direction " + std::to_string(block) + ", pass " + std::to_string(pass));
      // Lines of one pass lie together, so block 2, pass 3 starts at line (2 x 51 + 3) x 54 =
      // 5670.
      const std::size_t base = (block * 51 + pass) * 54;
      const int first = falling ? 50 : 0;
      EXPECT_EQ(lines[base], "G00Z0.1");
      EXPECT_EQ(lines[base + 1],
                along_y ? "X" + at(pass) + "Y" + at(first) : "X" + at(first) + "Y" + at(pass));
      EXPECT_EQ(lines[base + 2], "G01");
      for (int n = 0; n <= 50; ++n) {
        const std::string axis = (along_y ? "Y" : "X") + at(falling ? 50 - n : n);
        // Equal heights: only the first point of a pass carries Z.
        EXPECT_EQ(lines[base + 3 + n], n == 0 ? axis + "Z-0.05" : axis);
      }
      // The first record of a pass has equal ends. If it started at the end of the previous pass
      // instead, the rapid move between passes would appear as a cut.
      const std::vector<std::string> opening = Split(records[(block * 51 + pass) * 51], ',');
      ASSERT_EQ(opening.size(), 9u);
      EXPECT_EQ(opening[0], "LINE   " + opening[3]);
      EXPECT_EQ(opening[1], opening[4]);
      EXPECT_EQ(opening[2], opening[5]);
    }
  }
}

TEST(PostOutFiles, APathWithoutExtensionGetsDotCdlAndOverwritesOldFiles) {
  TempDir dir;
  // Longer than the new toolpath, so writing over the old bytes without cutting the file short
  // would leave a tail behind.
  WriteFile(dir / "job", "old toolpath that is longer than the new one will be ... ... ...");
  WriteFile(dir / "job.cdl", "old lines");
  WorkingState state = FlatGrid(0, 1, 1);
  FieldValues fields = Job(dir / "job");
  RecordingMessages messages;
  FileOutput output;

  EXPECT_TRUE(PostOut(state, fields, messages, output, NoProgress()));
  // Ratio 1 is the top of stock, so both points are at Z 0 and the second carries no Z word.
  EXPECT_EQ(ReadFile(dir / "job"), "G00Z0.1\r\nX0.Y0.\r\nG01\r\nY0.Z0.\r\nY0.02\r\n");
  EXPECT_EQ(ReadFile(dir / "job.cdl"),
            "LINE   0.,0.,0.,0.,0.,0.,10,1,1\r\nLINE   0.,0.,0.,0.,0.02,0.,10,1,1\r\n");
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"job", "job.cdl"}));
}

TEST(PostOutFiles, StreamsThroughABoundedBuffer) {
  WorkingState state = FlatGrid(200, 200, 0.5f);
  FieldValues fields = Job("big.nc");
  fields.dir = {true, true, true, true};
  for (bool old_files : {false, true}) {
    MemoryFiles files;
    if (old_files) files.files = {{"big.nc", "old"}, {"big.nc.cdl", "old"}};
    RecordingMessages messages;
    ASSERT_TRUE(PostOut(state, fields, messages, files, NoProgress()));
    // Over 4 MiB in pieces of at most 1 MiB takes at least five writes, and the toolpath adds at
    // least one more, which gives the lower bound of 6. The grid yields 4 x 201 x 201 = 161604
    // records, enough to pass 4 MiB.
    EXPECT_GT(files.files["big.nc.cdl"].size(), 4u << 20);
    EXPECT_GE(files.writes, 6);
    EXPECT_LE(files.largest_write, 1u << 20);
    EXPECT_EQ(files.files.size(), 2u) << "no temporary is left";
  }
}

// --- Text made in parallel ---------------------------------------------------

// Heights that jump about and repeat, so Max Dip, Max Rise and the unwritten
// Z of a repeated height all show.
WorkingState Relief(int nx, int ny) {
  // The remainder 0 ... 16 is divided by 3 as an integer, giving levels 0 ... 5 and ratios 0 ... 1
  // in steps of 0.2. For i = 1, j = 2: 7 + 26 = 33, remainder 16, level 5, ratio 1. No random
  // numbers are involved, so each run posts the same grid.
  WorkingState state = FlatGrid(nx, ny, 0, 0.01);
  for (int i = 0; i <= nx; ++i)
    for (int j = 0; j <= ny; ++j) state.Vmap(i, j).z = static_cast<float>(((i * 7 + j * 13) % 17) / 3) / 5.0f;
  return state;
}

TEST(PostOutInParallel, EveryThreadCountAndBlockSizeWritesTheSameBytes) {
  for (const auto& [nx, ny] : {std::pair{37, 23}, std::pair{160, 90}}) {
    SCOPED_TRACE(std::to_string(nx) + " x " + std::to_string(ny));
    const WorkingState state = Relief(nx, ny);
    FieldValues fields = Job("/out/job.nc");
    fields.dir = {true, true, true, true};
    // One level of the relief is 0.2 of the ratio, or 0.02 in Z. Both limits are smaller than
    // that, so even a step of a single level is held back.
    fields.bound[kMaxDip] = ".015";
    fields.bound[kMaxRise] = ".01";
    // Returns both finished files for comparison. State and fields are shared by all runs, which
    // leaves the thread count and the block size as the only difference.
    auto post = [&](TextWorkers workers) {
      MemoryFiles files;
      RecordingMessages messages;
      EXPECT_TRUE(PostOut(state, fields, messages, files, NoProgress(), workers));
      EXPECT_EQ(messages.shown, std::vector<std::string>{kComplete});
      return files.files;
    };
    // The reference run: with a block far larger than the number of passes, no text has to be
    // joined from separate blocks.
    const auto one_block = post({0, 1 << 30});  // one thread, one block
    ASSERT_EQ(one_block.size(), 2u);
    {
      // Guards the setup. Limits of 1 exceed the whole depth of 0.1 and change nothing, so if this
      // output equalled the reference, the comparison below would not exercise Max Dip and Max
      // Rise at all.
      FieldValues unlimited = fields;
      unlimited.bound[kMaxDip] = unlimited.bound[kMaxRise] = "1";
      MemoryFiles files;
      RecordingMessages messages;
      ASSERT_TRUE(PostOut(state, unlimited, messages, files, NoProgress()));
      ASSERT_NE(files.files["/out/job.nc"], one_block.at("/out/job.nc")) << "Max Dip and Max Rise hold back heights";
    }
    // 124 and 502 passes: blocks of 5 and 7 leave a short last block.
    for (int threads : {-1, 0, 1, 3, 8})
      for (int per_block : {0, 1, 5, 7, 1000}) {
        // Counts of 0 and below are part of the contract: they must still produce a complete file
        // and not an empty one or an endless loop.
        SCOPED_TRACE("threads " + std::to_string(threads) + ", passes per block " + std::to_string(per_block));
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both complete files when they
        // differ.
        EXPECT_TRUE(post({threads, per_block}) == one_block);
      }
  }
}

// --- A stop asked for ----------------------------------------------------------

// Asks for a stop once it has been asked `allowed` times.
class StopAfter final : public Progress {
 public:
  explicit StopAfter(int allowed) : allowed_(allowed) {}
  void Report(long long, long long) override {}
  // With allowed_ = 1 the first question gets no and the second yes, and every later one yes
  // again. The counter is mutable because the interface asks through a const method, and it is a
  // plain int, so questions must not come from several threads at once.
  bool StopRequested() const override { return ++asked > allowed_; }
  mutable int asked = 0;

 private:
  int allowed_;
};

const std::string kStopped = "The job was stopped; no file was changed.";

TEST(PostOutStop, AStopAtAnyPointLeavesEveryFileAsItWas) {
  const WorkingState state = Relief(60, 60);
  FieldValues fields = Job("/out/job.nc");
  fields.dir = {true, true, true, true};
  const TextWorkers workers[] = {{0, 7}, {3, 7}};
  // A limit that is never reached turns this into a pure counter. The complete run finds out how
  // many times a job asks, from which the stopping points below are chosen.
  StopAfter never(1 << 30);
  {
    MemoryFiles files;
    RecordingMessages messages;
    ASSERT_TRUE(PostOut(state, fields, messages, files, never, workers[0]));
  }
  const int checks = never.asked;
  // Relief(60, 60) makes 4 x 61 = 244 passes. In blocks of 7 that is 35 blocks, the last with 6
  // passes, so the integer quotient 34 is a lower bound that leaves room for how the ends are
  // counted.
  ASSERT_GE(checks, 244 / 7);  // between blocks, and before the files are put in place
  for (const TextWorkers& w : workers)
    for (int allowed : {0, 1, checks / 2, checks - 1})
      for (bool old_files : {true, false}) {
        // Allowing checks - 1 questions stops the job at its very last one, when all text is made
        // but no file is in place yet. This carries over to the run with threads because both use
        // the same block size.
        SCOPED_TRACE("threads " + std::to_string(w.threads) + ", stopped after " + std::to_string(allowed) +
                     (old_files ? ", over old files" : ""));
        MemoryFiles files;
        if (old_files) files.files = {{"/out/job.nc", "old toolpath"}, {"/out/job.nc.cdl", "old lines"}};
        // A file that is not part of the job shows whether the cleanup removes more than its own
        // temporaries.
        files.files["/out/other"] = "someone else's";
        const auto before = files.files;
        StopAfter stop(allowed);
        RecordingMessages messages;
        EXPECT_FALSE(PostOut(state, fields, messages, files, stop, w));
        EXPECT_EQ(messages.shown, std::vector<std::string>{kStopped});
        EXPECT_EQ(files.files, before);
        // A higher count would mean that work went on after the answer was yes; a lower one, that
        // the job ended for some other reason.
        EXPECT_EQ(stop.asked, allowed + 1) << "no further checks once stopped";
      }
}

// --- Failures to write -------------------------------------------------------

struct WriteFault {
  // Each row arms a single fault. The message must name the final path the user chose and not the
  // temporary that was being written, followed by the system's reason.
  const char* what;
  std::function<void(MemoryFiles::Faults&)> set;
  std::string message;
};

const WriteFault kWriteFaults[] = {
    {"toolpath cannot be created", [](MemoryFiles::Faults& f) { f.create = "/out/job.nc"; },
     "Could not write \"/out/job.nc\": Permission denied"},
    {"line file cannot be created", [](MemoryFiles::Faults& f) { f.create = "/out/job.nc.cdl"; },
     "Could not write \"/out/job.nc.cdl\": Permission denied"},
    {"toolpath write fails part-way",
     [](MemoryFiles::Faults& f) {
       // Just over 1 MiB, the most a single write carries, so the fault strikes after the first
       // piece has gone through and a partly written temporary has to be cleaned up.
       f.write = "/out/job.nc";
       f.write_after = (1u << 20) + 1000;
     },
     "Could not write \"/out/job.nc\": No space left on device"},
    {"line file write fails part-way",
     [](MemoryFiles::Faults& f) {
       f.write = "/out/job.nc.cdl";
       f.write_after = 3u << 20;
     },
     "Could not write \"/out/job.nc.cdl\": No space left on device"},
    {"line file's last write fails",
     [](MemoryFiles::Faults& f) {
       // Chosen to fall just short of the full size of this job's line file, so that the remainder
       // written at the end is what fails. A different grid or record length needs a new number
       // here.
       f.write = "/out/job.nc.cdl";
       f.write_after = 7u << 20;
     },
     "Could not write \"/out/job.nc.cdl\": No space left on device"},
    {"toolpath finish fails", [](MemoryFiles::Faults& f) { f.finish = "/out/job.nc"; },
     "Could not write \"/out/job.nc\": Input/output error"},
    {"line file finish fails", [](MemoryFiles::Faults& f) { f.finish = "/out/job.nc.cdl"; },
     "Could not write \"/out/job.nc.cdl\": Input/output error"},
    {"first rename fails", [](MemoryFiles::Faults& f) { f.replace = "/out/job.nc"; },
     "Could not write \"/out/job.nc\": Is a directory"},
    {"second rename fails", [](MemoryFiles::Faults& f) { f.replace = "/out/job.nc.cdl"; },
     "Could not write \"/out/job.nc.cdl\": Is a directory"},
};

TEST(PostOutWriteFailures, EachNamesThePathAndLeavesTheOldFilesAsTheyWere) {
  // The size matters: with a smaller grid the byte limits in the table would not be reached and
  // the check for spent faults at the end of the loop would fail.
  WorkingState state = FlatGrid(200, 200, 0.5f);  // about 8 MiB of line file
  FieldValues fields = Job("/out/job.nc");
  fields.dir = {true, true, true, true};
  const std::map<std::string, std::string> old_files = {
      {"/out/job.nc", "old toolpath"}, {"/out/job.nc.cdl", "old lines"}, {"/out/other", "someone else's"}};
  for (const WriteFault& fault : kWriteFaults) {
    for (bool had_files : {true, false}) {
      SCOPED_TRACE(std::string(fault.what) + (had_files ? ", over old files" : ", no old files"));
      MemoryFiles files;
      files.files =
          had_files ? old_files : std::map<std::string, std::string>{{"/out/other", "someone else's"}};
      const auto before = files.files;
      // Armed only after the old files are in place and the snapshot is taken, so that the fault
      // acts on the posting alone.
      fault.set(files.faults);
      RecordingMessages messages;

      EXPECT_FALSE(PostOut(state, fields, messages, files, NoProgress()));
      EXPECT_EQ(messages.shown, std::vector<std::string>{fault.message});
      // The hardest row is the second rename: the new toolpath is already in place by then and has
      // to give way to the old one, or be removed if there was none.
      EXPECT_EQ(files.files, before);
      // A fault is expected to be empty again once it has struck. One still set means the job
      // failed for another reason and the row tested nothing.
      EXPECT_TRUE(files.faults.create.empty() && files.faults.write.empty() && files.faults.finish.empty() &&
                  files.faults.replace.empty())
          << "the fault was reached";
    }
  }
}

TEST(PostOutWriteFailures, AnOldToolpathThatCannotBeMovedAsideIsNotTakenForAbsent) {
  WorkingState state = FlatGrid(10, 10, 0.5f);
  FieldValues fields = Job("/out/job.nc");
  MemoryFiles files;
  files.files = {{"/out/job.nc", "old toolpath"}, {"/out/job.nc.cdl", "old lines"}};
  const auto before = files.files;
  // Failing to move the old toolpath is not the same as having none. If the posting went on
  // regardless, it would overwrite the file with no backup to restore after a later failure.
  files.faults.move = "/out/job.nc";
  RecordingMessages messages;
  EXPECT_FALSE(PostOut(state, fields, messages, files, NoProgress()));
  EXPECT_EQ(messages.shown, std::vector<std::string>{"Could not write \"/out/job.nc\": Permission denied"});
  EXPECT_EQ(files.files, before);
  EXPECT_TRUE(files.faults.move.empty()) << "the fault was reached";
}

TEST(PostOutPlacing, ALinkedToolpathIsReplacedThroughItsLink) {
  TempDir dir;
  fs::create_directory(dir.path() / "real");
  WriteFile(dir / "real/job.nc", "old toolpath");
  // The target is relative, so it is resolved from the folder of the link and not from the working
  // directory of the test.
  fs::create_symlink("real/job.nc", dir.path() / "job.nc");
  WorkingState state = FlatGrid(10, 10, 0.5f);
  FieldValues fields = Job(dir / "job.nc");
  FileOutput output;
  RecordingMessages messages;
  EXPECT_TRUE(PostOut(state, fields, messages, output, NoProgress()));
  EXPECT_EQ(messages.shown, std::vector<std::string>{kComplete});
  EXPECT_TRUE(fs::is_symlink(dir.path() / "job.nc"));
  EXPECT_NE(ReadFile(dir / "real/job.nc"), "old toolpath");
  // The line file is named after the path as given, so it lands beside the link and not beside the
  // real toolpath.
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"job.nc", "job.nc.cdl", "real"}));
  // Counts the entries of the real folder, where the replaced file lives; an empty iterator marks
  // the end.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "real"), {}), 1) << "no backup left";
}

TEST(PostOutPlacing, TheFolderIsSyncedOnceBothFilesAreInPlace) {
  WorkingState state = FlatGrid(10, 10, 0.5f);
  FieldValues fields = Job("/out/job.nc");
  for (bool had_files : {true, false}) {
    SCOPED_TRACE(had_files ? "over old files" : "no old files");
    MemoryFiles files;
    if (had_files) files.files = {{"/out/job.nc", "old toolpath"}, {"/out/job.nc.cdl", "old lines"}};
    RecordingMessages messages;
    EXPECT_TRUE(PostOut(state, fields, messages, files, NoProgress()));
    EXPECT_EQ(files.syncs, 1);
    // The snapshot dates from the sync. If it equals the final files, nothing was renamed or
    // removed afterwards, a change that a power loss could undo.
    EXPECT_EQ(files.synced, files.files) << "synced after the last rename and removal";
    EXPECT_EQ(files.files.size(), 2u);
  }
}

TEST(PostOutPlacing, AChosenLineFileOrNoneInPlaceOfTheDefault) {
  WorkingState state = FlatGrid(10, 10, 0.5f);
  FieldValues fields = Job("/out/job.nc");
  MemoryFiles reference;
  RecordingMessages messages;
  // The optional path has three cases: left out, as here, the line file is the toolpath's name
  // plus .cdl; a path puts it there; an empty string means no line file.
  ASSERT_TRUE(PostOut(state, fields, messages, reference, NoProgress()));
  const std::string toolpath = reference.files.at("/out/job.nc");
  const std::string lines = reference.files.at("/out/job.nc.cdl");

  MemoryFiles chosen;
  chosen.files = {{"/out/job.nc", "old toolpath"}};
  EXPECT_TRUE(PostOut(state, fields, messages, chosen, NoProgress(), {}, std::string("/other/job.lines")));
  EXPECT_EQ(chosen.files, (std::map<std::string, std::string>{{"/out/job.nc", toolpath},
                                                              {"/other/job.lines", lines}}));
  // The two files are in different folders, and a rename is made durable by syncing the folder
  // that holds it.
  EXPECT_EQ(chosen.syncs, 2) << "both folders";

  MemoryFiles none;
  // An earlier line file under the default name is not the job's to touch when none is asked for,
  // so it must be neither replaced nor deleted.
  none.files = {{"/out/job.nc.cdl", "old lines"}};
  EXPECT_TRUE(PostOut(state, fields, messages, none, NoProgress(), {}, std::string()));
  EXPECT_EQ(none.files, (std::map<std::string, std::string>{{"/out/job.nc", toolpath},
                                                            {"/out/job.nc.cdl", "old lines"}}));

  // A chosen line file that cannot be put in place brings the old toolpath back.
  MemoryFiles failing;
  failing.files = {{"/out/job.nc", "old toolpath"}};
  // Strikes at the second rename, when the new toolpath is already in place. The two files must
  // change together even when they lie in different folders.
  failing.faults.replace = "/other/job.lines";
  RecordingMessages failed;
  EXPECT_FALSE(PostOut(state, fields, failed, failing, NoProgress(), {}, std::string("/other/job.lines")));
  EXPECT_EQ(failing.files, (std::map<std::string, std::string>{{"/out/job.nc", "old toolpath"}}));
}

TEST(PostOutPlacing, ABackupThatCannotBeRemovedIsAWarningNamingIt) {
  WorkingState state = FlatGrid(10, 10, 0.5f);
  FieldValues fields = Job("/out/job.nc");
  MemoryFiles files;
  files.files = {{"/out/job.nc", "old toolpath"}, {"/out/job.nc.cdl", "old lines"}};
  // The fault is set under the name of the toolpath, although the file that stays behind is its
  // backup, as the path in the warning shows.
  files.faults.remove = "/out/job.nc";
  RecordingMessages messages;
  EXPECT_TRUE(PostOut(state, fields, messages, files, NoProgress()));
  // The backup is the third temporary made (after the two files'), job.nc.tmp3.
  ASSERT_EQ(files.files.size(), 3u);
  EXPECT_EQ(files.files.at("/out/job.nc.tmp3"), "old toolpath");
  EXPECT_NE(files.files.at("/out/job.nc"), "old toolpath");
  const std::string warning =
      "The earlier file is left behind as \"/out/job.nc.tmp3\": Operation not permitted";
  // By now both new files are in place, so the job counts as complete. The warning comes first and
  // names the leftover, so that the user can delete it.
  EXPECT_EQ(messages.shown, (std::vector<std::string>{warning, kComplete}));
  EXPECT_EQ(messages.severities.front(), Severity::kWarning);
}

TEST(PostOutWriteFailures, OnDisk) {
  TempDir dir;
  fs::create_directory(dir.path() / "folder");
  // A folder where the line file should go makes the third case fail on its second file, although
  // the toolpath itself could be written.
  fs::create_directory(dir.path() / "lines.nc.cdl");
  WriteFile(dir / "lines.nc", "old toolpath");
  WorkingState state = FlatGrid(10, 10, 0.5f);
  FileOutput output;
  const struct {
    std::string out_file, message;
  } cases[] = {
      {dir / "missing/job.nc",
       "Could not write \"" + (dir / "missing/job.nc") + "\": No such file or directory"},
      {dir / "folder", "Could not write \"" + (dir / "folder") + "\": Is a directory"},
      {dir / "lines.nc", "Could not write \"" + (dir / "lines.nc.cdl") + "\": Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out_file);
    FieldValues fields = Job(c.out_file);
    RecordingMessages messages;
    // The cases share one folder and run in turn, so each must leave it exactly as it found it for
    // the next to start from the same state.
    EXPECT_FALSE(PostOut(state, fields, messages, output, NoProgress()));
    EXPECT_EQ(messages.shown, std::vector<std::string>{c.message});
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"folder", "lines.nc", "lines.nc.cdl"}));
    // A rename or a cleanup must not replace or delete the folder the user named by mistake, nor
    // leave a temporary inside it.
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
    EXPECT_TRUE(fs::is_empty(dir.path() / "folder"));
    EXPECT_EQ(ReadFile(dir / "lines.nc"), "old toolpath");
  }
}

}  // namespace
}  // namespace tessary
