#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "simulation/gcode_reader.h"

namespace tessary {
namespace {

struct Recorded {
  bool rapid;
  Point3 to;
  long long line;
  double feed;
};

class Recorder final : public GcodeMoves {
 public:
  void Move(bool rapid, const Point3& to, long long line, double feed) override {
    moves.push_back({rapid, to, line, feed});
  }
  void Dwell(double seconds) override { dwells.push_back(seconds); }
  void Retract(long long /*line*/) override { retracts.push_back(moves.size()); }
  std::vector<Recorded> moves;
  std::vector<double> dwells;
  std::vector<std::size_t> retracts;  // the moves before each
};

GcodeReadResult Read(const std::string& text, Recorder& recorder, double unit_mm = 25.4) {
  std::istringstream in(text);
  return ReadGcode(in, unit_mm, recorder);
}

TEST(ReadGcode, FollowsTheWordsOfThisProgramsToolpaths) {
  Recorder r;
  const GcodeReadResult result = Read(
      "%\r\n(a comment) G90 G20\r\nG00Z0.1\r\nX0.Y.5\r\nG01\r\nY.5Z-.05 F15.\r\nX1 ; to the end\r\n"
      "N7 M3 S1000 G0 Z0.1\r\ng1 x2 y-1.5z0\n",
      r);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_STREQ(result.units, "inch");
  ASSERT_EQ(r.moves.size(), 5u);  // the first names Z only
  EXPECT_TRUE(r.moves[0].rapid);
  EXPECT_EQ(r.moves[0].line, 4);
  EXPECT_DOUBLE_EQ(r.moves[0].to.y, 0.5);
  EXPECT_DOUBLE_EQ(r.moves[0].to.z, 0.1);
  EXPECT_FALSE(r.moves[1].rapid);
  EXPECT_DOUBLE_EQ(r.moves[1].to.z, -0.05);
  EXPECT_DOUBLE_EQ(r.moves[1].feed, 15);
  EXPECT_DOUBLE_EQ(r.moves[2].to.x, 1);
  EXPECT_TRUE(r.moves[3].rapid);
  EXPECT_EQ(r.moves[3].line, 8);
  EXPECT_FALSE(r.moves[4].rapid);  // letters in either case
  EXPECT_DOUBLE_EQ(r.moves[4].to.y, -1.5);
}

TEST(ReadGcode, FollowsTheHeadersOfTheDialects) {
  Recorder r;
  const GcodeReadResult result =
      Read("(Tessary: a.png, part size 1 x 1 inch)\r\nG20\r\nG90 G94 G17\r\nM3 S18000\r\nG4 P2.\r\nG00Z0.1\r\n"
           "X0.Y0.\r\nG01Y0.Z-0.1F6.\r\nY0.5F20.\r\nG00Z0.1\r\nM5\r\nM2\r\n",
           r);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(r.dwells, std::vector<double>{2});
  ASSERT_EQ(r.moves.size(), 4u);
  EXPECT_DOUBLE_EQ(r.moves[1].feed, 6);
  EXPECT_DOUBLE_EQ(r.moves[2].feed, 20);
}

// The lines after the program's end are read on; the moves on the end's own
// line come before it.
TEST(ReadGcode, ReadsOnAfterTheProgramsEnd) {
  Recorder r;
  GcodeReadResult result = Read("G0 X0 Y0 Z1\nG1 Z-1 F10 M02\nM30\nG1 X1\n(more)\nX2\n", r);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(r.moves.size(), 4u);
  EXPECT_EQ(result.end_line, 2);
  EXPECT_EQ(result.end_word, "M02");
  EXPECT_EQ(result.moves_after_end, 2);
  EXPECT_EQ(result.first_line_after_end, 4);

  Recorder ended;
  result = Read("G0 X0 Y0 Z1\nG1 Z-1 F10\nM30\n%\n", ended);
  EXPECT_EQ(result.end_line, 3);
  EXPECT_EQ(result.moves_after_end, 0);
}

// A file from another program: its header's modes, the tool's length
// offset, one tool named twice, blending and coolant, each word wherever
// on its line it stands, and spaces within words, as controllers read
// them ("G 1 Z -2. 54" is G1 Z-2.54), but not within comments.
TEST(ReadGcode, FollowsTheHeaderOfAnotherProgram) {
  Recorder r;
  const GcodeReadResult other = Read(
      "(made elsewhere)\nG17 G21 G40 G49 G54 G80 G90 G94\nG64 P0.01 Q0.01\nT1 M6\nS12000 M3\n"
      "G0 G43 Z15 H1\nM8\nX0 Y0 (X 9)\nG 1 Z -2. 54\tF 254\nX25.4\nT1\nP0.5 G4\nG61.1 G90.1 G98\nG0 Z15\nM5 "
      "M9\nM30\n%\n",
      r);
  ASSERT_TRUE(other.ok) << other.error;
  EXPECT_STREQ(other.units, "mm");
  EXPECT_EQ(r.dwells, std::vector<double>{0.5});
  ASSERT_EQ(r.moves.size(), 4u);  // from X0 Y0 on, once every axis is known
  EXPECT_TRUE(r.moves[0].rapid);
  EXPECT_DOUBLE_EQ(r.moves[0].to.z, 15 / 25.4);
  EXPECT_DOUBLE_EQ(r.moves[1].to.z, -0.1);
  EXPECT_DOUBLE_EQ(r.moves[2].to.x, 1);
  EXPECT_DOUBLE_EQ(r.moves[2].feed, 10);
  EXPECT_EQ(r.moves[3].line, 14);
}

// The retracts that files of other programs end with, or make before a
// tool change: Z alone home, or to the machine's Z0. Z is then unknown
// until a move names it again.
TEST(ReadGcode, TakesAMoveOfZAloneHomeOrToTheMachinesZeroAsARetract) {
  Recorder r;
  const GcodeReadResult result = Read(
      "G0 X0 Y0 Z1\nG1 Z-0.1 F10\nX1\nG0 Z0.5\nG28 G91 Z0\nG90\nG0 X2 Y2\nZ0.2\nG1 Z-0.2\n"
      "G53 G0 Z0\nX3\nG0 Z0.3\nG30 Z0.8\nM30\n",
      r);
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_EQ(r.moves.size(), 8u);
  EXPECT_EQ(r.retracts, (std::vector<std::size_t>{4, 6, 8}));
  EXPECT_EQ(r.moves[4].line, 8);  // X2 Y2 waits for its Z
  EXPECT_DOUBLE_EQ(r.moves[4].to.x, 2);
  EXPECT_DOUBLE_EQ(r.moves[4].to.z, 0.2);
  EXPECT_DOUBLE_EQ(r.moves[6].to.x, 3);  // after G53, from line 12
  EXPECT_EQ(r.moves[6].line, 12);
  EXPECT_TRUE(r.moves[7].rapid);  // G30 Z0.8 passes through Z0.8 first
  EXPECT_DOUBLE_EQ(r.moves[7].to.z, 0.8);
  EXPECT_EQ(r.moves[7].line, 13);

  // Once Z is up, X and Y may go home too; each is unknown until named.
  Recorder after;
  ASSERT_TRUE(Read("G53 G0 Z0\nG0 X0 Y0 Z1\nG1 Z-1 F10\nG28 G91 Z0\nG28 X0 Y0\nG90\nG0 Z1\nX2\nY3\n"
                   "G53 G0 Z0\nG53 X0 Y0\nG28\nM30\n",
                   after)
                  .ok);
  ASSERT_EQ(after.moves.size(), 3u);
  EXPECT_EQ(after.retracts, (std::vector<std::size_t>{2, 3}));
  EXPECT_EQ(after.moves[2].line, 9);  // X and Y named again, and Z
  EXPECT_DOUBLE_EQ(after.moves[2].to.x, 2);
}

TEST(ReadGcode, BringsMillimetresIntoTheJobsUnit) {
  Recorder r;
  ASSERT_TRUE(Read("G21 G0 X25.4 Y0 Z-2.54 F254\n", r).ok);
  EXPECT_DOUBLE_EQ(r.moves[0].to.x, 1);
  EXPECT_DOUBLE_EQ(r.moves[0].to.z, -0.1);
}

TEST(ReadGcode, RefusesWhatItCannotFollowNamingTheLine) {
  const std::string huge(400, '9'), tiny = "0." + std::string(400, '0') + "1";
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"G0 X0 Y0 Z0\nG2 X1 Y1 I0.5 J0\n", "line 2: the arc \"G2\""},
      {"G91\nG0 X1\n", "line 2: relative moves (\"G91\") cannot be simulated"},
      {"G28 G91 Z0\nG0 Z1\n", "line 2: relative moves (\"G91\")"},  // until G90
      {"G90 G91\n", "line 1: G90 and G91 on one line"},
      {"T1 M6\nG0 X0 Y0 Z1\nT2 M6\n", "line 3: the tool change to \"T2\" cannot be simulated"},
      {"G0 X1.2.3\n", "line 1: the word \"X\" has no number"},
      // A point or a sign without a digit, as controllers refuse it.
      {"G0 X0 Y0 Z1\nG1 X-.\n", "line 2: the word \"X\" has no number"},
      {"G0 X. Y0 Z1\n", "line 1: the word \"X\" has no number"},
      {"G0 (open\n", "line 1: a comment is not closed"},
      {"X1 Y1 Z1\n", "line 1: a move before any G0 or G1"},
      {"G1 F0 X1\n", "line 1: the feed \"F0\" is not above zero"},
      {"G0 X1 #5\n", "line 1: \"#\" is not a G-code word"},
      {"\x7f"
       "ELF\n",
       "line 1: \"\\x7F\" is not a G-code word"},  // a byte shown as its code
      {"\xEF\xBB\xBFG21\nG0 X0 Y0 Z1\n", "line 1: the file begins with a byte order mark (EF BB BF"},
      {"LINE   0.,0.,-0.1,0.,0.02,-0.1,10,1,1\n",
       "line 1: this is a line file (LINE x1,y1,z1,x2,y2,z2,...), not G-code: check the toolpath beside it"},
      {"G0 X1\nG55\n", "line 2: the word \"G55\" cannot be simulated"},
      {"G41 D1\n", "line 1: cutter compensation (\"G41\")"},
      // Home, or in the machine's coordinates, from within reach of the work.
      {"G0 X0 Y0 Z1\nG28\n",
       "line 2: the move home (\"G28\") cannot be simulated: the file does not say where home is"},
      {"G0 X0 Y0 Z1\nG30 X0 Z1\n", "line 2: the move home (\"G30\") cannot be simulated"},
      {"G0 Z1\nG53 G0 X0 Z0\n", "line 2: the move in machine coordinates (\"G53\") cannot be simulated"},
      {"G53 G0 Z-10\n", "line 1: the move in machine coordinates (\"G53\") below the machine's Z0"},
      {"G53 Z0\n", "line 1: a move before any G0 or G1"},
      {"G0 X0 Y0 Z1\nM98 P100\n", "line 2: the subprogram word \"M98\" cannot be simulated"},
      {"G0 X0 Y0 Z1 P2\n", "line 1: the word \"P2\" cannot be simulated"},  // P without G4 or G64
      {"G1 X0 Y0 Z0 H1\n", "line 1: the word \"H1\" cannot be simulated"},  // H without G43
      {"G4 P-1\n", "line 1: the dwell \"P-1\" is below zero"},
      {"O1000 (relief)\n", "line 1: the word \"O1000\" cannot be simulated"},
      // Numbers no machine could follow, the words quoted by their start.
      {"G0 X0 Y1000000 Z-1000000.5\n",
       "line 1: the position \"Z-1000000.5\" lies more than 1000000 from the origin"},
      {"G21\nG1 X" + huge + "\n", "line 2: the number of the word \"X999999999999999...\" is too large"},
      {"G1 X0 Y0 Z0 F" + tiny + "\n", "line 1: the feed \"F0.0000000000000...\" is not above zero"},
      {"G" + huge.substr(0, 300) + "\n", "line 1: the word \"G999999999999999...\" cannot be simulated"},
  };
  for (const auto& c : cases) {
    Recorder r;
    const GcodeReadResult result = Read(c.text, r);
    EXPECT_FALSE(result.ok) << c.text.substr(0, 40);
    EXPECT_EQ(result.error.rfind(c.error, 0), 0u) << result.error;
  }
}

}  // namespace
}  // namespace tessary
