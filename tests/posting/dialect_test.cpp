// The dialects' words around the moves, and the simplification along each
// pass. The real interpreters read the golden jobs in
// tests/golden/interpreters_test.cpp.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fakes.h"
#include "model/field_values.h"
#include "model/output_settings.h"
#include "model/tool_setting.h"
#include "model/working_state.h"
#include "posting/gcode_dialect.h"
#include "posting/post_out.h"
#include "posting/simplify.h"
#include "support/memory_files.h"

namespace tessary {
namespace {

using testing::MemoryFiles;
using testing::RecordingMessages;

const std::string kOut = "/out/job.nc";

// Heights that wander smoothly with plateaus and a few sharp steps, so the
// simplification has straight runs to take and corners to keep.
WorkingState Relief(int nx, int ny) {
  WorkingState state;
  state.GridNX = nx;
  state.GridNY = ny;
  state.Vmap.Resize(nx, ny);
  // Both loops include the upper bound: 12 x 10 cuts have 13 x 11 points.
  for (int i = 0; i <= nx; ++i)
    for (int j = 0; j <= ny; ++j) {
      float z = 0.5f + 0.3f * static_cast<float>(std::sin(i * 0.11) * std::cos(j * 0.07));
      // Integer division cuts the grid into blocks of 9 x 13 points, and blocks whose two indices
      // add up to a multiple of 4 become flat at 0.75. Points i = 0 to 8 with j = 0 to 12 form
      // such a plateau, and the step down to the wave comes at i = 9.
      if ((i / 9 + j / 13) % 4 == 0) z = 0.75f;
      state.Vmap(i, j) = Vertex{i * 0.01f, j * 0.01f, z};
    }
  return state;
}

FieldValues Job() {
  FieldValues fields;
  // Has to be kOut, because Post looks for the results under that name.
  fields.out_file = kOut;
  fields.pic_name = "/pictures/owl.png";
  fields.dir = {true, true, true, true};
  return fields;
}

// The defaults leave out the plunge feed and the spindle. Tolerance 0 keeps every move, which the
// comparison with the plain job in the header test depends on.
OutputSettings Settings(Dialect dialect, std::optional<double> plunge_feed = std::nullopt,
                        std::optional<int> spindle_rpm = std::nullopt, double tolerance = 0) {
  OutputSettings settings;
  settings.dialect = dialect;
  settings.plunge_feed = plunge_feed;
  settings.spindle_rpm = spindle_rpm;
  settings.tolerance = tolerance;
  return settings;
}

struct Posted {
  bool ok = false;
  std::vector<std::string> messages;
  std::string toolpath, lines;
};

Posted Post(const WorkingState& state, const FieldValues& fields, const OutputSettings& settings,
            TextWorkers workers = {}) {
  MemoryFiles files;
  RecordingMessages messages;
  Posted posted;
  posted.ok = PostOut(state, fields, messages, files, NoProgress(), workers, std::nullopt, settings);
  posted.messages = messages.shown;
  // The line file takes the toolpath's full name with ".cdl" added, not a changed extension.
  posted.toolpath = files.files[kOut];
  posted.lines = files.files[kOut + ".cdl"];
  return posted;
}

// The last line has to end in "\r\n" too, because the search goes on from behind each line end.
// Empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// --- Header, feeds and footer --------------------------------------------------

TEST(Dialect, WritesHeaderFeedsAndFooterAroundThePlainMoves) {
  const WorkingState state = Relief(12, 10);
  FieldValues fields = Job();
  // With one direction only, the second pass is known to start at X0.01Y0., which the search
  // further down looks for.
  fields.dir = {true, false, false, false};
  // Default settings give the bare moves, the baseline for the line file and for the stripped
  // toolpaths at the end of the test.
  const Posted plain = Post(state, fields, {});
  ASSERT_TRUE(plain.ok);

  const OutputSettings linuxcnc = Settings(Dialect::kLinuxCnc, 4.5, 18000);
  const Posted l = Post(state, fields, linuxcnc);
  ASSERT_TRUE(l.ok) << l.messages.front();
  const std::vector<std::string> lines = Lines(l.toolpath);
  const std::vector<std::string> head(lines.begin(), lines.begin() + 8);
  EXPECT_EQ(head, (std::vector<std::string>{"(Tessary: owl.png, part size 1 x 1 inch, 12 x 10 cuts, cutter 0.0625 inch)",
                                            "G20", "G90 G94 G17", "M3 S18000", "G4 P3.", "G00Z0.1", "X0.Y0.",
                                            "G01Y0.Z-0.025F4.5"}));
  EXPECT_EQ(lines[8], "Y0.01F15.");  // the cutting feed after the plunge
  const std::vector<std::string> tail(lines.end() - 3, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"G00Z0.1", "M5", "M2"}));
  // The second pass plunges at 4.5 and cuts at 15 again.
  const std::size_t second = l.toolpath.find("G00Z0.1\r\nX0.01Y0.\r\nG01");
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(Lines(l.toolpath.substr(second))[2].substr(0, 3), "G01");
  EXPECT_NE(Lines(l.toolpath.substr(second))[2].find("F4.5"), std::string::npos);
  EXPECT_NE(Lines(l.toolpath.substr(second))[3].find("F15."), std::string::npos);
  EXPECT_EQ(l.lines, plain.lines);  // the line file is the same for every dialect
  // A tool of its own sizes is named by its diameter, not by "Cutter Dia.".
  for (const auto& [tool, named] :
       {std::pair{"vbit:0.25:60", "cutter 0.25 inch)"}, {"ball:0.125", "cutter 0.125 inch)"}}) {
    WorkingState tooled = state;
    std::string error;
    tooled.Tool = *ParseToolSetting(tool, error);
    const Posted t = Post(tooled, fields, linuxcnc);
    ASSERT_TRUE(t.ok) << tool;
    EXPECT_TRUE(Lines(t.toolpath)[0].ends_with(named)) << Lines(t.toolpath)[0];
  }

  // No plunge feed and no spindle: one F for the whole job, no M3/M5/G4.
  OutputSettings grbl = Settings(Dialect::kGrbl);
  grbl.units = Units::kMm;
  const Posted g = Post(state, fields, grbl);
  ASSERT_TRUE(g.ok);
  EXPECT_EQ(Lines(g.toolpath)[1], "G21");
  EXPECT_EQ(g.toolpath.find("M3"), std::string::npos);
  EXPECT_EQ(g.toolpath.find("G4"), std::string::npos);
  std::size_t feeds = 0;
  // Counts every capital F in the text, the header included. This works because neither owl.png
  // nor the rest of the header contains one.
  for (std::size_t at = g.toolpath.find('F'); at != std::string::npos; at = g.toolpath.find('F', at + 1)) ++feeds;
  EXPECT_EQ(feeds, 1u);
  EXPECT_TRUE(g.toolpath.ends_with("\r\nG00Z0.1\r\nM2\r\n"));
  EXPECT_EQ(g.toolpath.find('%'), std::string::npos);

  // Taking the words of the dialects away leaves the plain moves.
  for (const std::string& text : {l.toolpath, g.toolpath}) {
    std::string moves;
    for (std::string line : Lines(text)) {
      // Drops the comment, the M words, the units line (G20 or G21), the G90 line and the G4
      // pause. G00 lines stay, as they belong to the moves.
      if (line.empty() || line[0] == '(' || line[0] == 'M' || line.starts_with("G2") || line.starts_with("G9") ||
          line.starts_with("G4"))
        continue;
      if (const std::size_t f = line.find('F'); f != std::string::npos) line.resize(f);
      // The plain job has G01 on a line of its own, while the dialects join it to the first feed
      // move. "G01Y0.Z-0.025F4.5" has lost its F by now and becomes "G01" and "Y0.Z-0.025". The
      // comma puts both steps under the one if.
      if (line.starts_with("G01")) moves += "G01\r\n", line.erase(0, 3);
      moves += line + "\r\n";
    }
    // The dialects lift the tool once more before the footer, and the plain job does not.
    EXPECT_EQ(moves, plain.toolpath + "G00Z0.1\r\n");
  }
}

TEST(Dialect, TheCommentHoldsOnlyWhatEveryDialectReadsAndFitsTheLine) {
  // Only the part after the last slash is used, so the brackets in the folder's name play no role.
  // In the file name each unsuitable byte becomes an underscore; the last letter is two bytes in
  // UTF-8 and gives two.
  JobSummary job{.picture = "/a(b)/x (1)?!~%;\xc3\xa9.png", .width = 2.5f, .height = 1, .cuts_x = 50,
                 .cuts_y = 40, .cutter_dia = 0.125f};
  EXPECT_EQ(HeaderComment(job, Units::kMm, 256),
            "(Tessary: x _1________.png, part size 2.5 x 1 mm, 50 x 40 cuts, cutter 0.125 mm)");
  job.picture = std::string(300, 'n') + ".jpg";
  for (std::size_t limit : {80u, 256u}) {
    const std::string comment = HeaderComment(job, Units::kInch, limit);
    // The 2 stands for the line end "\r\n", so a limit of 80 leaves 78 characters for the comment.
    // Only the picture's name is shortened; the sizes after it stay whole.
    EXPECT_EQ(comment.size() + 2, limit);
    EXPECT_NE(comment.find("nnn..., part size 2.5 x 1 inch"), std::string::npos) << comment;
  }
}

TEST(Dialect, AFeedRateThatIsNoPositiveNumberIsRefusedBeforeAnythingIsWritten) {
  const WorkingState state = Relief(12, 10);
  for (const char* feed : {"0", "-5", "abc", "", "1e999", "40000"}) {
    SCOPED_TRACE(feed);
    FieldValues fields = Job();
    fields.bound[kFeedRate] = feed;
    // Calls PostOut directly, because Posted does not carry the number of creates.
    MemoryFiles files;
    RecordingMessages messages;
    EXPECT_FALSE(PostOut(state, fields, messages, files, NoProgress(), {}, std::nullopt,
                         Settings(Dialect::kGrbl)));
    EXPECT_TRUE(files.files.empty());
    // An empty file list alone would also fit a file that was created and then removed; the count
    // rules that out.
    EXPECT_EQ(files.creates, 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].find("\"Feed Rate:\""), std::string::npos) << messages.shown[0];
    // Plain reads no feed.
    EXPECT_TRUE(Post(state, fields, {}).ok);
  }
  // The feed rate in Job() is accepted, so the message here comes from the plunge feed alone.
  FieldValues fields = Job();
  EXPECT_EQ(*Post(state, fields, Settings(Dialect::kLinuxCnc, 0)).messages.begin(),
            "The plunge feed must be more than zero and at most 32767 units per minute.");
}

// --- Simplification ------------------------------------------------------------

struct Recorder {
  std::vector<Move> moves;
  // Add is all that Simplifier needs from its output, so the kept moves can be checked as values
  // rather than as text.
  void Add(const Move& move) { moves.push_back(move); }
};

// A pass along X at y = 0.5: a rapid up, a rapid over, then the feeds.
std::vector<Move> PassOf(const std::vector<float>& heights, float step) {
  std::vector<Move> pass{{Move::kRapid, kWordZ, 0, 0.5f, 1}, {Move::kRapid, kWordX | kWordY, 0, 0.5f, 1}};
  // No test height comes near 9999, so the first feed of a pass names Z; later feeds name it only
  // when the height changes.
  float last = 9999;
  for (std::size_t n = 0; n < heights.size(); ++n) {
    const std::uint8_t words = kWordX | (heights[n] != last ? kWordZ : 0);
    pass.push_back({Move::kFeed, words, static_cast<float>(n) * step, 0.5f, heights[n]});
    last = heights[n];
  }
  return pass;
}

// Checks every point of full against the simplified moves, exactly in
// ten-thousandths: kept as it is, or under a kept move that passes no lower
// than it and at most t above. The kept feeds name Z exactly when it changes.
void ExpectConservative(const std::vector<Move>& full, const std::vector<Move>& kept, std::int64_t t) {
  // Index into kept that advances beside the walk through full. A point either matches kept[k] and
  // moves k on, or was left out and lies between kept[k - 1] and kept[k].
  std::size_t k = 0;
  float last_z = 0;
  bool pass_start = true;
  for (const Move& m : kept) {
    if (m.kind == Move::kRapid) {
      pass_start = true;
      continue;
    }
    // A missing Z would leave the tool at the previous height, and a needless one would only
    // lengthen the file. The first feed after a rapid has to name it in any case.
    EXPECT_EQ((m.words & kWordZ) != 0, pass_start || m.z != last_z);
    pass_start = false;
    last_z = m.z;
  }
  for (std::size_t n = 0; n < full.size(); ++n) {
    const Move& p = full[n];
    while (k < kept.size() && kept[k].kind == Move::kRapid && p.kind == Move::kFeed) ++k;
    ASSERT_LT(k, kept.size());
    // Exact comparison of floats is right here, because a kept move has to be passed on unchanged,
    // not recomputed.
    if (kept[k].x == p.x && kept[k].y == p.y && kept[k].kind == p.kind) {
      EXPECT_EQ(kept[k].z, p.z);
      ++k;
      continue;
    }
    // Left out: between kept[k - 1] and kept[k], both feeds of this pass.
    ASSERT_EQ(p.kind, Move::kFeed);
    ASSERT_GT(k, 0u);
    const Move& a = kept[k - 1];
    const Move& b = kept[k];
    ASSERT_EQ(a.kind, Move::kFeed);
    ASSERT_EQ(b.kind, Move::kFeed);
    const std::int64_t sa = CoordUnits(a.x), sb = CoordUnits(b.x), sp = CoordUnits(p.x);
    const std::int64_t za = CoordUnits(a.z), zb = CoordUnits(b.z), zp = CoordUnits(p.z);
    // X has to rise strictly along a pass. The reversed second pass meets this too, as only its
    // heights are reversed.
    ASSERT_TRUE(sa < sp && sp < sb);
    // The move's height at p, times (sb - sa).
    const std::int64_t above = za * (sb - sa) + (zb - za) * (sp - sa) - zp * (sb - sa);
    // Multiplying by (sb - sa) avoids a division and its rounding. With a at x 0, z 0, b at x
    // 2000, z -100 and p at x 1000, z -54, above is -100000 + 108000 = 8000. That is 4 units over
    // the point, within a tolerance of 5, whose limit is 5 x 2000 = 10000.
    EXPECT_GE(above, 0) << "the move cuts below point " << n;
    EXPECT_LE(above, t * (sb - sa)) << "the move leaves more than the tolerance above point " << n;
  }
  // No kept move may be left over, or the simplification would have added one of its own.
  EXPECT_EQ(k, kept.size());
}

TEST(Simplify, NeverCutsBelowAPointNorLeavesMoreThanTheTolerance) {
  // The fixed seed gives the same trials on each run, so a failing trial number can be reproduced.
  std::mt19937 random(11);
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<float> heights;
    float z = 0;
    const int count = 2 + static_cast<int>(random() % 60);
    for (int n = 0; n < count; ++n) {
      switch (random() % 4) {  // ramps, flats, steps and noise
        case 0: z += 0.0003f * static_cast<float>(random() % 5); break;
        case 1: break;
        case 2: z -= 0.001f * static_cast<float>(random() % 20); break;
        default: z = static_cast<float>(random() % 1000) * -0.0001f;
      }
      heights.push_back(z);
    }
    const float step = trial % 2 ? 0.01f : 0.0137f;
    std::vector<Move> full = PassOf(heights, step);
    // A second pass straight after the first shows that nothing is joined across the rapids
    // between them.
    const std::vector<Move> second = PassOf(std::vector<float>(heights.rbegin(), heights.rend()), step);
    full.insert(full.end(), second.begin(), second.end());
    for (double tolerance : {0.0001, 0.0005, 0.001, 0.01}) {
      Recorder kept;
      Simplifier<Recorder> simplifier(kept, tolerance);
      for (const Move& m : full) simplifier.Add(m);
      // Needed after the last Add: the last run has no later move to show where it ends.
      simplifier.Finish();
      // An ASSERT inside ExpectConservative only leaves that function. This wrapper ends the test
      // as well, so one fault does not repeat through the remaining trials.
      ASSERT_NO_FATAL_FAILURE(ExpectConservative(full, kept.moves, ToleranceUnits(tolerance)))
          << "trial " << trial << ", tolerance " << tolerance;
    }
  }
}

TEST(Simplify, AStraightRunBecomesOneMoveAndACornerIsKept) {
  Recorder kept;
  Simplifier<Recorder> simplifier(kept, 0.0005);
  // A ramp down, then flat: the ramp's end is the one corner.
  for (const Move& m : PassOf({0, -0.01f, -0.02f, -0.03f, -0.04f, -0.04f, -0.04f, -0.04f}, 0.1f)) simplifier.Add(m);
  simplifier.Finish();
  // Two rapids and three feeds: the start, the corner at 0.4 and the end at 0.7.
  ASSERT_EQ(kept.moves.size(), 5u);
  EXPECT_EQ(kept.moves[2].x, 0.0f);
  EXPECT_EQ(kept.moves[3].x, 0.4f);
  EXPECT_EQ(kept.moves[4].x, 0.7f);
  EXPECT_EQ(kept.moves[4].words, kWordX);  // Z stays at the corner's height
  // A dip shallower than the tolerance is passed over (0.2); a deeper one
  // (0.5) is cut to its bottom.
  Recorder dip;
  Simplifier<Recorder> dip_simplifier(dip, 0.0005);
  for (const Move& m : PassOf({0, 0, -0.0004f, 0, 0, -0.0006f, 0, 0}, 0.1f)) dip_simplifier.Add(m);
  dip_simplifier.Finish();
  std::vector<float> xs;
  for (const Move& m : dip.moves)
    if (m.kind == Move::kFeed) xs.push_back(m.x);
  // The tolerance is 5 units. The dip at 0.2 is 4 deep and is passed over, while the one at 0.5 is
  // 6 deep and stays. The point at 0.1 stays too: a move from 0 straight to the dip at 0.2 would
  // pass it at -0.0002, below its height of 0.
  EXPECT_EQ(xs, (std::vector<float>{0, 0.1f, 0.4f, 0.5f, 0.6f, 0.7f}));
}

TEST(Simplify, TheLineFileFollowsAndEveryThreadCountGivesTheSameBytes) {
  const WorkingState state = Relief(90, 70);
  const FieldValues fields = Job();
  const OutputSettings settings = Settings(Dialect::kLinuxCnc, 3, std::nullopt, 0.001);
  // The reference: 1 << 30 passes per block is far more than the job has, so all of it falls into
  // one block.
  const Posted one = Post(state, fields, settings, {0, 1 << 30});
  ASSERT_TRUE(one.ok);
  const Posted plain = Post(state, fields, {});
  EXPECT_LT(one.toolpath.size(), plain.toolpath.size() / 2);
  // One line-file record for each feed line.
  std::size_t feeds = 0, records = 0;
  bool feeding = false;
  for (const std::string& line : Lines(one.toolpath)) {
    if (line.starts_with("G00")) feeding = false;
    if (line.starts_with("G01")) feeding = true;
    // G01 stays in force until the next G00, so a line that starts with X or Y is a feed only
    // while feeding is set. The rapid over, "X0.Y0.", comes after a G00 and is not counted.
    feeds += feeding && !line.starts_with("G00") && (line[0] == 'X' || line[0] == 'Y' || line.starts_with("G01"));
  }
  for (const std::string& line : Lines(one.lines)) records += line.starts_with("LINE");
  EXPECT_EQ(records, feeds);
  for (int threads : {-1, 1, 3})
    for (int per_block : {0, 1, 7}) {
      SCOPED_TRACE("threads " + std::to_string(threads) + ", passes per block " + std::to_string(per_block));
      // With one pass per block every pass begins a new block, so anything carried over from one
      // block to the next would change the bytes.
      const Posted p = Post(state, fields, settings, {threads, per_block});
      // Compared inside EXPECT_TRUE so that a mismatch does not print both whole files.
      EXPECT_TRUE(p.toolpath == one.toolpath && p.lines == one.lines);
    }
}

}  // namespace
}  // namespace tessary
