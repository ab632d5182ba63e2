// Every golden job, written for LinuxCNC and for GRBL, read by the
// controllers' own interpreters: LinuxCNC's rs274 (its canonical commands)
// and GRBL 1.1's G-code parser built from ../shared/grbl.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "golden_case.h"
#include "support/read_file.h"
#include "support/run_batch.h"
#include "support/scratch_dir.h"

namespace tessary::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The points the feed moves of a toolpath go to, "x,y,z" to four places,
// read as a controller reads them: G00 and G01 stay in effect, an axis not
// named keeps its value, comments are skipped.
std::vector<std::string> FeedPoints(const std::string& toolpath) {
  std::vector<std::string> points;
  double at[3] = {0, 0, 0};
  bool feed = false;
  for (const std::string& line : Lines(toolpath)) {
    if (line.empty() || line[0] == '(') continue;
    bool moved = false;
    for (std::size_t i = 0; i < line.size();) {
      const char letter = line[i++];
      char* end = nullptr;
      const double value = std::strtod(line.c_str() + i, &end);
      i = static_cast<std::size_t>(end - line.c_str());
      if (letter == 'G' && (value == 0 || value == 1)) feed = value == 1;
      if (letter >= 'X' && letter <= 'Z') {
        at[letter - 'X'] = value;
        moved = true;
      }
      while (i < line.size() && line[i] == ' ') ++i;
    }
    if (feed && moved) {
      char text[96];
      std::snprintf(text, sizeof text, "%.4f,%.4f,%.4f", at[0], at[1], at[2]);
      points.push_back(text);
    }
  }
  return points;
}

// Every line within the dialect's limit, every number with four decimals
// at most.
void ExpectLinesFit(const std::string& toolpath, std::size_t limit) {
  int n = 0;
  for (const std::string& line : Lines(toolpath)) {
    ++n;
    EXPECT_LE(line.size() + 2, limit) << "line " << n << ": " << line;
    if (line.starts_with("(")) continue;
    static const std::regex five_places("\\.[0-9]{5}");
    EXPECT_FALSE(std::regex_search(line, five_places)) << "line " << n << ": " << line;
  }
}

// One at a time across the test processes ctest starts: rs274 shares
// memory between its runs (two at once can end one with a bus error), and
// GRBL's build fills one cache folder.
class FileLock {
 public:
  explicit FileLock(const std::string& name)
      : fd_(::open((fs::temp_directory_path() / name).c_str(), O_RDWR | O_CREAT, 0666)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};

class Interpreters : public ::testing::TestWithParam<std::string> {
 protected:
  // The case's toolpath in `dialect` (its own other settings kept).
  // With rough, the roughing toolpath the job writes beside it.
  std::string Toolpath(const std::string& dialect, bool rough = false) {
    const std::string out = scratch_ / (dialect + ".nc");
    std::vector<std::string> arguments = GoldenArguments(GetParam(), out, scratch_ / "heights.csv");
    arguments.insert(arguments.end(), {"--dialect", dialect});
    const BatchResult run = RunBatch(arguments, scratch_.path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return ReadFile(rough ? std::string(scratch_ / (dialect + "-rough.nc")) : out);
  }

  void Rs274Reads(bool rough);
  void GrblAccepts(bool rough);

  ScratchDir scratch_;
};

void Interpreters::Rs274Reads(bool rough) {
  const std::string toolpath = Toolpath("linuxcnc", rough);
  ExpectLinesFit(toolpath, 256);
  const FileLock lock("tessary-rs274.lock");
  const BatchResult run = RunProgram(RS274, {"-g", scratch_ / (rough ? "linuxcnc-rough.nc" : "linuxcnc.nc")},
                                     scratch_.path(), "cd " + Quoted(scratch_.path()) + " && ");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "executing\n");  // rs274's word on starting; any error follows it
  EXPECT_NE(run.out.find("PROGRAM_END()"), std::string::npos);
  std::vector<std::string> fed;
  static const std::regex straight_feed("STRAIGHT_FEED\\(([-0-9.]+), ([-0-9.]+), ([-0-9.]+),");
  for (const std::string& line : Lines(run.out)) {
    std::smatch m;
    if (std::regex_search(line, m, straight_feed)) fed.push_back(m.str(1) + "," + m.str(2) + "," + m.str(3));
  }
  const std::vector<std::string> plain = FeedPoints(Toolpath("plain", rough));
  ASSERT_FALSE(plain.empty());
  EXPECT_TRUE(fed == plain) << fed.size() << " feeds against " << plain.size() << " points of the plain toolpath";
  EXPECT_EQ(FeedPoints(toolpath), plain);
}

TEST_P(Interpreters, Rs274ReadsTheLinuxcncToolpathToItsEndAndFeedsToThePlainPoints) {
  if (std::string(RS274).empty()) GTEST_SKIP() << "rs274 (Debian's linuxcnc-uspace) is not installed";
  Rs274Reads(false);
}

// The cases that write a roughing toolpath beside the finishing one.
class RoughingInterpreters : public Interpreters {};

std::vector<std::string> RoughingCaseNames() {
  std::vector<std::string> names;
  for (const std::string& name : GoldenCaseNames()) {
    const std::vector<std::string> arguments = GoldenArguments(name, "out.nc", "heights.csv");
    if (std::find(arguments.begin(), arguments.end(), "--rough") != arguments.end()) names.push_back(name);
  }
  return names;
}

TEST_P(RoughingInterpreters, Rs274ReadsTheLinuxcncRoughingToolpathToItsEndAndFeedsToThePlainPoints) {
  if (std::string(RS274).empty()) GTEST_SKIP() << "rs274 (Debian's linuxcnc-uspace) is not installed";
  Rs274Reads(true);
}

void Interpreters::GrblAccepts(bool rough) {
  const fs::path grbl = fs::path(GRBL_DIR);
  static const BatchResult built = [&] {
    const FileLock lock("tessary-grbl-build.lock");
    return RunProgram((grbl / "build.sh").string(), {}, fs::temp_directory_path());
  }();
  ASSERT_EQ(built.exit_code, 0) << built.err;
  const std::string validator = built.out.substr(0, built.out.find('\n'));

  const std::string toolpath = Toolpath("grbl", rough);
  ExpectLinesFit(toolpath, 80);
  const std::vector<std::string> lines = Lines(toolpath);
  // In the scratch folder, where it keeps its EEPROM.DAT.
  const BatchResult run =
      RunProgram(validator, {scratch_ / (rough ? "grbl-rough.nc" : "grbl.nc")}, scratch_.path(),
                 "cd " + Quoted(scratch_.path()) + " && ");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::size_t ok = 0;
  for (const std::string& answer : Lines(run.out)) {
    if (answer == "ok")
      ++ok;
    else if (!answer.starts_with("[MSG:"))  // M2's "[MSG:Pgm End]"
      ADD_FAILURE() << answer << " at line " << ok + 1 << ": " << (ok < lines.size() ? lines[ok] : "");
  }
  EXPECT_EQ(ok, lines.size());
  EXPECT_EQ(FeedPoints(toolpath), FeedPoints(Toolpath("plain", rough)));
}

bool GrblThere() { return fs::exists(fs::path(GRBL_DIR) / "build.sh"); }
#define SKIP_WITHOUT_GRBL()                                                  \
  if (!GrblThere())                                                          \
  GTEST_SKIP() << "GRBL's sources are not at " << fs::path(GRBL_DIR).string() \
               << " (the repository is cloned beside shared/ in the team's checkouts)"

TEST_P(Interpreters, GrblAcceptsEveryLineOfTheGrblToolpath) {
  SKIP_WITHOUT_GRBL();
  GrblAccepts(false);
}

TEST_P(RoughingInterpreters, GrblAcceptsEveryLineOfTheGrblRoughingToolpath) {
  SKIP_WITHOUT_GRBL();
  GrblAccepts(true);
}

INSTANTIATE_TEST_SUITE_P(Cases, Interpreters, ::testing::ValuesIn(GoldenCaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return GoldenTestName(info.param);
                         });
INSTANTIATE_TEST_SUITE_P(Cases, RoughingInterpreters, ::testing::ValuesIn(RoughingCaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return GoldenTestName(info.param);
                         });

}  // namespace
}  // namespace tessary::testing
