// The cutter and the heights from the command line: --tool, --precise-heights
// and --area-sampling, each leaving the default job's bytes as they were.

#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>

#include "support/read_file.h"
#include "support/run_batch.h"
#include "support/scratch_dir.h"

namespace tessary::testing {
namespace {

// The distinct heights of a --heights file (i,j,x,y,z lines).
std::set<std::string> Levels(const std::string& csv) {
  std::set<std::string> levels;
  std::istringstream in(csv);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
    levels.insert(line.substr(line.rfind(',') + 1));
  }
  return levels;
}

class BatchRelief : public ::testing::Test {
 protected:
  BatchResult Run(std::vector<std::string> args, const std::string& out) {
    args.insert(args.end(), {"--out", dir / (out + ".nc"), "--heights", dir / (out + ".csv")});
    return RunBatch(args, dir.path());
  }
  std::string Nc(const std::string& out) { return ReadFile(dir / (out + ".nc")); }
  std::string Csv(const std::string& out) { return ReadFile(dir / (out + ".csv")); }

  ScratchDir dir;
};

TEST_F(BatchRelief, ToolShapesCompensateAndTheDefaultBallIsTodays) {
  QImage picture(64, 64, QImage::Format_RGB32);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      picture.setPixel(x, y, (x - 32) * (x - 32) + (y - 20) * (y - 20) < 30 ? 0xffffff : 0);
  ASSERT_TRUE(picture.save(QString::fromStdString(dir / "bump.png")));
  const std::vector<std::string> job{"--image", dir / "bump.png", "--cutter-comp", "--cutter-dia", ".1"};

  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = job;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  ASSERT_EQ(Run(job, "default").exit_code, 0);
  ASSERT_EQ(Run(with({"--tool", "ball"}), "ball").exit_code, 0);
  ASSERT_EQ(Run(with({"--tool", "ball:0.2"}), "ball_dia").exit_code, 0);
  ASSERT_EQ(Run(with({"--tool", "flat:0.2"}), "flat").exit_code, 0);
  ASSERT_EQ(Run(with({"--tool", "vbit:0.2:90"}), "vbit").exit_code, 0);
  EXPECT_EQ(Nc("ball"), Nc("default"));
  EXPECT_EQ(Nc("ball_dia"), Nc("default"));  // a ball 0.2 across is the ball of radius .1
  EXPECT_NE(Nc("flat"), Nc("default"));
  EXPECT_NE(Nc("vbit"), Nc("default"));
  EXPECT_NE(Nc("vbit"), Nc("flat"));
  // A non-ball tool does not read --cutter-dia: a radius of 0 is no warning.
  const BatchResult flat_no_radius =
      Run({"--image", dir / "bump.png", "--cutter-comp", "--cutter-dia", "0", "--tool", "flat:0.2"}, "flat0");
  EXPECT_EQ(flat_no_radius.exit_code, 0) << flat_no_radius.err;
  EXPECT_EQ(Nc("flat0"), Nc("flat"));

  const BatchResult bad = Run(with({"--tool", "flat:-1"}), "bad");
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_NE(bad.err.find("--tool: tool 'flat:-1': DIA must be more than 0"), std::string::npos) << bad.err;
}

TEST_F(BatchRelief, PreciseHeightsTakeSixteenBitLevelsAndAreaSamplingTheMean) {
  // A smooth 16-bit ramp across: 8 bits give 256 levels at most.
  QImage ramp(2000, 4, QImage::Format_Grayscale16);
  for (int y = 0; y < 4; ++y) {
    auto* row = reinterpret_cast<std::uint16_t*>(ramp.scanLine(y));
    for (int x = 0; x < 2000; ++x) row[x] = static_cast<std::uint16_t>(x * 30);
  }
  ASSERT_TRUE(ramp.save(QString::fromStdString(dir / "ramp.png")));
  const std::vector<std::string> job{"--image", dir / "ramp.png", "--horz-cuts", "1999", "--vert-cuts", "10"};
  auto with = [&](std::string extra) {
    std::vector<std::string> args = job;
    args.push_back(extra);
    return args;
  };
  // Without the option a note says how the levels were taken.
  const std::string note = "Note: " + (dir / "ramp.png") +
                           " has more than 8 bits a channel, its heights taken from 256 levels; "
                           "--precise-heights takes all 65,536.\n";
  const BatchResult plain = Run(job, "plain");
  ASSERT_EQ(plain.exit_code, 0);
  EXPECT_EQ(plain.err, note);
  const BatchResult precise = Run(with("--precise-heights"), "precise");
  ASSERT_EQ(precise.exit_code, 0);
  EXPECT_EQ(precise.err, "");
  EXPECT_LE(Levels(Csv("plain")).size(), 256u);
  EXPECT_GT(Levels(Csv("precise")).size(), 1000u);  // the grid points meet most of the 2000 levels

  // An 8-bit picture gives the same bytes with and without either option
  // when every cell holds one colour.
  QImage flat(30, 30, QImage::Format_RGB32);
  flat.fill(0x806040);
  ASSERT_TRUE(flat.save(QString::fromStdString(dir / "flat.png")));
  const BatchResult one = Run({"--image", dir / "flat.png"}, "one");
  ASSERT_EQ(one.exit_code, 0);
  EXPECT_EQ(one.err, "");
  ASSERT_EQ(Run({"--image", dir / "flat.png", "--precise-heights", "--area-sampling"}, "both").exit_code, 0);
  EXPECT_EQ(Nc("both"), Nc("one"));
  EXPECT_EQ(Csv("both"), Csv("one"));
}

}  // namespace
}  // namespace tessary::testing
