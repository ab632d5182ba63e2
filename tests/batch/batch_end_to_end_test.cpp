// tessary-batch as a script would run it: real pictures, real files.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Starts the built batch program through a shell and checks what a script would see: its exit
// code, both output streams and the files it leaves. The fixture gives each test its own folder
// with the same picture as BMP and JPEG, and removes it afterwards. Run collects stdout through a
// pipe and sends stderr to a file in that folder, so the program sees no terminal there.
// OnATerminal points stderr at a pseudo-terminal instead, which is how the progress line comes to
// be tested.
struct Result {
  int exit_code = -1;
  std::string out, err;
};

// A file that cannot be opened reads as an empty string, so a test that cares whether a file is
// there asks fs::exists.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class BatchEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests running at the same time in separate folders; the
    // removal that follows clears what a stopped run with the same id may have left.
    dir_ = fs::temp_directory_path() / ("tessary-batch-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // A 40 x 30 picture: a bright disc on a dark ramp.
    QImage picture(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        // Inside radius 10 of (20, 15) the grey is 230; elsewhere it is at most 39 x 3 = 117, so
        // the disc stands above the ramp everywhere. Red, green and blue differ, the disc being
        // (230, 115, 25), so leaving channels out changes the heights.
        int grey = (x - 20) * (x - 20) + (y - 15) * (y - 15) < 100 ? 230 : x * 3;
        picture.setPixel(x, y, qRgb(grey, grey / 2, 255 - grey));
      }
    ASSERT_TRUE(picture.save(QString::fromStdString((dir_ / "picture.bmp").string()), "BMP"));
    ASSERT_TRUE(picture.save(QString::fromStdString((dir_ / "picture.jpg").string()), "JPEG", 90));
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The shell splits args, so a value with spaces needs its own quotes. stderr.txt is written anew
  // by each run and stays in the folder, where it counts in a listing.
  Result Run(const std::string& args) {
    Result result;
    const fs::path err = dir_ / "stderr.txt";
    std::string command = std::string(TESSARY_BATCH) + " " + args + " 2>" + err.string();
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    // pclose waits for the command to end, so the stderr file is complete when it is read below.
    // Stdout has to be drained first, or the program could block on a full pipe.
    int status = ::pclose(pipe);
    // Anything but a normal exit becomes -1, a code no test here expects.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = ReadFile(err);
    return result;
  }
  std::string P(const char* name) { return (dir_ / name).string(); }

  fs::path dir_;
};

TEST_F(BatchEndToEnd, PostsABmpAndAJpeg) {
  for (const char* picture : {"picture.bmp", "picture.jpg"}) {
    Result r = Run("--image " + P(picture) + " --out " + P("job.nc") + " --horz-cuts 20 --vert-cuts 15");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "posting complete\n");
    EXPECT_EQ(r.err, "");
    const std::string toolpath = ReadFile(dir_ / "job.nc");
    const std::string lines = ReadFile(dir_ / "job.nc.cdl");
    // 20 by 15 cuts make 21 by 16 vertices. The first pass opens with three header lines, and its
    // first point begins at "Y0.Z".
    EXPECT_EQ(toolpath.rfind("G00Z0.1\r\nX0.Y0.\r\nG01\r\nY0.Z", 0), 0u) << toolpath.substr(0, 60);
    // "Cut up" only: 21 passes of three header lines and 16 points.
    EXPECT_EQ(std::count(toolpath.begin(), toolpath.end(), '\n'), 21 * (3 + 16));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 21 * 16);
    EXPECT_EQ(lines.rfind("LINE   0.,0.,", 0), 0u);
    EXPECT_EQ(std::count(toolpath.begin(), toolpath.end(), '\r'), std::count(toolpath.begin(), toolpath.end(), '\n'));
    EXPECT_FALSE(fs::exists(dir_ / "job.nc.tmp"));
  }
  // The five are the two pictures, stderr.txt, job.nc and job.nc.cdl; the second picture's run
  // replaces the first one's output.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 5);  // no leftovers
}

TEST_F(BatchEndToEnd, HeightsHoldTheFinalGrid) {
  Result r = Run("--image " + P("picture.bmp") + " --heights " + P("h.csv") + " --horz-cuts 10 --vert-cuts 12" +
                 " --left-x -1 --ignore-green --ignore-blue");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");  // nothing posted without --out
  const std::string csv = ReadFile(dir_ / "h.csv");
  EXPECT_EQ(csv.rfind("i,j,x,y,z\r\n0,0,-1,0,", 0), 0u) << csv.substr(0, 40);
  // One heading, then a row for each vertex: 10 by 12 cuts give 11 x 13 = 143 rows, 144 lines in
  // all.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 11 * 13);
  EXPECT_NE(csv.find("\r\n10,12,0,1,"), std::string::npos);
}

TEST_F(BatchEndToEnd, RefusedJobLeavesTheEarlierFilesUntouched) {
  std::ofstream(dir_ / "job.nc", std::ios::binary) << "earlier toolpath";
  std::ofstream(dir_ / "job.nc.cdl", std::ios::binary) << "earlier lines";
  Result r = Run("--image " + P("picture.bmp") + " --out " + P("job.nc") + " --horz-cuts 5");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "The number of cuts must be 10 or more\n");
  EXPECT_EQ(ReadFile(dir_ / "job.nc"), "earlier toolpath");
  EXPECT_EQ(ReadFile(dir_ / "job.nc.cdl"), "earlier lines");

  // This job has enough cuts and is refused for its clearance instead; the earlier files are still
  // in place from the first half.
  r = Run("--image " + P("picture.bmp") + " --out " + P("job.nc") + " --z-clearance -1");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "the clearance on Z must be more than the top of stock\n");
  EXPECT_EQ(ReadFile(dir_ / "job.nc"), "earlier toolpath");
}

TEST_F(BatchEndToEnd, UnwritableOutputPathFailsNamingIt) {
  const std::string target = P("missing-folder/job.nc");
  Result r = Run("--image " + P("picture.bmp") + " --out " + target);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(target), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
}

TEST_F(BatchEndToEnd, BadPictureAndUsage) {
  std::ofstream(dir_ / "not-a-picture.jpg") << "plain text";
  Result r = Run("--image " + P("not-a-picture.jpg") + " --out " + P("job.nc"));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "ERROR! Problem Loading image!\nCannot load picture \"" +
                       (dir_ / "not-a-picture.jpg").string() +
                       "\": not a picture, or a format no image plugin reads.\n");
  EXPECT_FALSE(fs::exists(dir_ / "job.nc"));

  // A command line that cannot be understood exits with 2 and the usage text, unlike the 1 of a
  // job that was understood but refused.
  r = Run("--image " + P("picture.bmp") + " --frobnicate");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("Usage:"), std::string::npos);
}

TEST_F(BatchEndToEnd, FiltersCompensationAndPreview) {
  const std::string common = "--image " + P("picture.bmp") + " --horz-cuts 30 --vert-cuts 20 --cutter-dia .1";
  // The same grid and cutter without filters or compensation, as the baseline that h.csv must
  // differ from.
  Result plain = Run(common + " --heights " + P("plain.csv"));
  Result r = Run(common + " --height-squared --invert --top-bottom-amp --height-rooted --cutter-comp --heights " +
                 P("h.csv") + " --preview " + P("p.png") + " --out " + P("job.nc"));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");  // no progress text when stderr is not a terminal
  EXPECT_EQ(r.out, "posting complete\n");
  EXPECT_NE(ReadFile(dir_ / "h.csv"), ReadFile(dir_ / "plain.csv"));

  QImage preview(QString::fromStdString(P("p.png")));
  // The preview has a pixel for each vertex, not each cut: 30 by 20 cuts give 31 by 21.
  ASSERT_EQ(preview.width(), 31);
  ASSERT_EQ(preview.height(), 21);
  // Vertex (i, j) is pixel (i, 20 - j) with grey floor(z x 255).
  std::istringstream csv(ReadFile(dir_ / "h.csv"));
  std::string line;
  std::getline(csv, line);
  int rows = 0;
  while (std::getline(csv, line)) {
    int i, j;
    float x, y, z;
    // getline splits at the line feed, so the carriage return is still at the end of line; the
    // fifth conversion stops before it.
    ASSERT_EQ(std::sscanf(line.c_str(), "%d,%d,%g,%g,%g", &i, &j, &x, &y, &z), 5) << line;
    ASSERT_GE(z, 0.0f);
    ASSERT_LE(z, 1.0f);
    // Row 0 is the top of the image while j counts up from the bottom, so j = 20 is row 0. A z of
    // 0.5 gives floor(127.5) = 127. qGray returns the common value when red, green and blue are
    // equal.
    ASSERT_EQ(qGray(preview.pixel(i, 20 - j)), static_cast<int>(std::floor(z * 255.0f))) << line;
    ++rows;
  }
  EXPECT_EQ(rows, 31 * 21);
}

TEST_F(BatchEndToEnd, RadiusRefusalStillPostsTheFilteredGrid) {
  // A diameter of 0 gives no usable radius, so compensation is skipped with exit code 3, and the
  // toolpath is still written.
  Result r = Run("--image " + P("picture.bmp") + " --cutter-comp --cutter-dia 0 --out " + P("job.nc"));
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.err, "The radius for cutter compensation must be more than zero.\n");
  EXPECT_EQ(r.out, "posting complete\n");
  EXPECT_TRUE(fs::exists(dir_ / "job.nc.cdl"));
}

// What the program writes to its stderr when that is a terminal, run with
// the options given.
std::string OnATerminal(const std::string& options) {
  // O_NOCTTY keeps the new terminal from becoming the test process's controlling terminal.
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  // The other end cannot be opened by name until it is granted and unlocked. On failure the
  // returned words match none of the expected progress text, so the calling test fails and shows
  // them.
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return "no terminal";
  const std::string terminal = ::ptsname(master);
  const std::string command = std::string(TESSARY_BATCH) + " " + options + " 2>" + terminal;
  const int status = std::system(command.c_str());
  // The program has ended by now, so what it wrote is waiting in the terminal. Without O_NONBLOCK,
  // read could wait for more; with it, an empty terminal gives -1 and ends the loop.
  std::string shown;
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(master, buffer, sizeof buffer)) > 0) shown.append(buffer, static_cast<size_t>(n));
  ::close(master);
  return status == -1 ? "not run" : shown;
}

TEST_F(BatchEndToEnd, ProgressOnATerminalIsOneLineClearedAtTheEnd) {
  const std::string shown = OnATerminal(
      "--image " + P("picture.bmp") +
      " --horz-cuts 600 --vert-cuts 600 --cutter-dia .05 --cutter-comp --heights " + P("heights.csv"));
  EXPECT_EQ(shown.rfind("\rPerforming cutter comensation: ", 0), 0u) << shown.substr(0, 80);
  // Guards the subtraction below, which would wrap around for a shorter string.
  ASSERT_GE(shown.size(), 4u);
  // The carriage return goes back to column one and the escape sequence erases to the end of the
  // line, so no progress text stays visible.
  EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K");
  EXPECT_EQ(shown.find('\n'), std::string::npos);

  // The simulation's stage shows on the same line, cleared before its report.
  const std::string simulated =
      OnATerminal("--image " + P("picture.bmp") + " --horz-cuts 300 --vert-cuts 300 --out " + P("job.nc") +
                  " --simulate");
  const std::size_t stage = simulated.find("\rSimulating the cut: ");
  ASSERT_NE(stage, std::string::npos) << simulated.substr(0, 200);
  const std::size_t report = simulated.find("Simulation: ");
  ASSERT_NE(report, std::string::npos) << simulated;
  EXPECT_LT(stage, report);
  EXPECT_EQ(simulated.substr(report - 4, 4), "\r\033[K") << simulated.substr(0, report);
  // Both searches find the same line feed when the first one in the output comes after the report
  // has begun.
  EXPECT_EQ(simulated.find('\n'), simulated.find('\n', report)) << "no line before the report";
}

}  // namespace
