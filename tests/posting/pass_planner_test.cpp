/*
 * Checks the path from a grid of height ratios to text in two steps: the planner turns one pass at
 * a time into moves, and two writers turn moves into G-code and line records. The steps meet in
 * the sink interface, so the planner is tested with a sink that just records and the writers with
 * moves written out by hand. The numbers are binary fractions, which lets floats be compared
 * exactly.
 */
#include "posting/pass_planner.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "posting/gcode_writer.h"
#include "posting/line_file_writer.h"

namespace tessary {

// Googletest finds this by argument-dependent lookup, so it must stay in Move's own namespace and
// not in the unnamed one below. The cast prints the word mask as a number; an 8-bit integer would
// stream as a character.
void PrintTo(const Move& m, std::ostream* os) {
  *os << (m.kind == Move::kRapid ? "rapid" : "feed") << " words " << int(m.words) << " (" << m.x << ", "
      << m.y << ", " << m.z << ")";
}

namespace {

struct RecordingSink final : ToolpathSink {
  void Add(const Move& move) override { moves.push_back(move); }
  std::vector<Move> moves;
};

// Heights 0 ... 1 make Z = ratio - 1 with these settings.
ZSettings Settings(float max_dip, float max_rise) { return {0.5f, 0, -1, max_dip, max_rise, 1}; }

// The first index gives x = 0 or 1 and the second y = 10, 11 or 12, so the axes share no value and
// a swap of the two shows.
Grid<Vertex> TwoByThree(const float (&ratios)[2][3]) {
  Grid<Vertex> grid;
  grid.Resize(1, 2);
  for (int i = 0; i <= 1; ++i)
    for (int j = 0; j <= 2; ++j)
      grid(i, j) = {static_cast<float>(i), static_cast<float>(10 + j), ratios[i][j]};
  return grid;
}

constexpr Move::Kind R = Move::kRapid, F = Move::kFeed;

TEST(PassPlanner, EachPassRisesMovesOverAndFeedsThroughItsPoints) {
  const Grid<Vertex> grid = TwoByThree({{1, 0, 0}, {0.5f, 0.5f, 1}});
  const bool dirs[kDirBoxCount] = {false, true, true, false};  // Cut down, then Cut left
  const ZSettings z = Settings(0.25f, 0.125f);
  const PassPlanner planner(grid, dirs, z);
  // A cut along y makes one pass for each x (2), a cut along x one for each y (3).
  ASSERT_EQ(planner.PassCount(), 2 + 3);

  RecordingSink first, second, left;
  planner.Plan(0, first);
  planner.Plan(1, second);
  planner.Plan(2, left);
  const std::uint8_t Y = kWordY, YZ = kWordY | kWordZ, XZ = kWordX | kWordZ;
  EXPECT_EQ(first.moves, (std::vector<Move>{{R, kWordZ, 0, 12, 0.5f},  // where the pass starts
                                            {R, kWordX | kWordY, 0, 12, 0.5f},
                                            {F, YZ, 0, 12, -1},          // the first height is taken whole
                                            {F, Y, 0, 11, -1},           // unchanged: no Z word
                                            {F, YZ, 0, 10, -0.875f}}));  // a climb of 1 held to Max Rise
  // A limit is measured from the height last sent: after the held -0.25, the wanted -0.5 is just
  // 0.25 lower, so the last point is reached.
  EXPECT_EQ(second.moves, (std::vector<Move>{{R, kWordZ, 0, 10, 0.5f},   // where the last pass ended
                                             {R, kWordX | kWordY, 1, 12, 0.5f},
                                             {F, YZ, 1, 12, 0},
                                             {F, YZ, 1, 11, -0.25f},  // a drop of 0.5 held to Max Dip
                                             {F, YZ, 1, 10, -0.5f}}));
  EXPECT_EQ(left.moves, (std::vector<Move>{{R, kWordZ, 1, 10, 0.5f},
                                           {R, kWordX | kWordY, 0, 10, 0.5f},
                                           {F, XZ, 0, 10, 0},
                                           {F, XZ, 1, 10, -0.25f}}));
}

TEST(Writers, TurnMovesIntoBothFiles) {
  TextBlock toolpath, lines;
  GcodeWriter gcode(toolpath);
  LineFileWriter line_file(lines);
  const Move moves[] = {{R, kWordZ, 3, 4, 0.5f},
                        {R, kWordX | kWordY, 1, 2, 0.5f},
                        {F, kWordY | kWordZ, 1, 2, -1},
                        {F, kWordY, 1, 2.5f, -1},
                        {F, kWordX | kWordZ, 1.25f, 2.5f, -0.75f},
                        {R, kWordZ, 1.25f, 2.5f, 0.5f},
                        {R, kWordX | kWordY, 0, 0, 0.5f},
                        {F, kWordX | kWordZ, 0, 0, 0}};
  for (const Move& m : moves) {
    gcode.Add(m);
    line_file.Add(m);
  }
  // G00 and G01 hold until the other is written, so a second rapid carries no G word. Words
  // outside a move's mask are left out, which is why the 3 and 4 of the first move appear nowhere.
  EXPECT_EQ(toolpath.Text(),
            "G00Z0.5\r\nX1.Y2.\r\nG01\r\nY2.Z-1.\r\nY2.5\r\nX1.25Z-0.75\r\n"
            "G00Z0.5\r\nX0.Y0.\r\nG01\r\nX0.Z0.\r\n");
  // Rapids leave no record. The first feed after one starts and ends at its own point; later feeds
  // start where the last one ended.
  EXPECT_EQ(lines.Text(),
            "LINE   1.,2.,-1.,1.,2.,-1.,10,1,1\r\n"
            "LINE   1.,2.,-1.,1.,2.5,-1.,10,1,1\r\n"
            "LINE   1.,2.5,-1.,1.25,2.5,-0.75,10,1,1\r\n"
            "LINE   0.,0.,0.,0.,0.,0.,10,1,1\r\n");
}

}  // namespace
}  // namespace tessary
