// Where tessary-batch writes its toolpath and line file: standard output,
// a chosen line file or none, and targets that are not regular files.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/read_file.h"
#include "support/run_batch.h"
#include "support/scratch_dir.h"

namespace tessary {
namespace {

using testing::Quoted;
using testing::ReadFile;
using testing::RunBatch;
using testing::RunShell;
using testing::ScratchDir;

// The fixture posts the picture once to an ordinary file and keeps both results, so that each test
// can compare what its own target received with those bytes. Googletest builds a new fixture for
// each test, so no test sees files left by another.
class BatchTargets : public ::testing::Test {
 protected:
  void SetUp() override {
    QImage picture(24, 18, QImage::Format_RGB32);
    // The factors keep the channels within a byte: red reaches 23 * 10 = 230 and green 17 * 12 =
    // 204.
    for (int y = 0; y < 18; ++y)
      for (int x = 0; x < 24; ++x) picture.setPixel(x, y, qRgb(x * 10, y * 12, 128));
    ASSERT_TRUE(picture.save(QString::fromStdString(dir_ / "pic.bmp"), "BMP"));
    // The normal post, to compare with.
    const auto normal = Run({"--out", dir_ / "ref.nc"});
    ASSERT_EQ(normal.exit_code, 0) << normal.err;
    toolpath_ = ReadFile(dir_ / "ref.nc");
    lines_ = ReadFile(dir_ / "ref.nc.cdl");
    // Without this check a missing reference could match a missing target, and the comparisons
    // would pass with nothing written.
    ASSERT_NE(toolpath_, "<missing>");
    // The tests compare the folder's whole listing, so the reference files must go and leave only
    // pic.bmp.
    std::filesystem::remove(dir_ / "ref.nc");
    std::filesystem::remove(dir_ / "ref.nc.cdl");
  }

  // The picture and cut counts are the same for every run, SetUp's included; only then can the
  // output be compared byte for byte with the reference.
  testing::BatchResult Run(std::vector<std::string> extra) {
    std::vector<std::string> arguments = {"--image", dir_ / "pic.bmp", "--horz-cuts", "12", "--vert-cuts", "10"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return RunBatch(arguments, dir_.path());
  }

  ScratchDir dir_;
  std::string toolpath_, lines_;
};

TEST_F(BatchTargets, DashWritesTheToolpathToStdoutAndMessagesToStderr) {
  const auto r = Run({"--out", "-"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, toolpath_);
  // Standard output carries the toolpath here, so the closing message has to go to the other
  // stream. With a file as target the same message is expected on standard output.
  EXPECT_EQ(r.err, "posting complete\n");
  EXPECT_EQ(dir_.Names(), std::set<std::string>{"pic.bmp"});  // no line file, no "-"

  const auto with_lines = Run({"--out", "-", "--lines", dir_ / "job.cdl"});
  EXPECT_EQ(with_lines.exit_code, 0) << with_lines.err;
  EXPECT_EQ(with_lines.out, toolpath_);
  EXPECT_EQ(ReadFile(dir_ / "job.cdl"), lines_);
}

TEST_F(BatchTargets, LinesChoosesTheLineFileOrLeavesItOut) {
  const auto none = Run({"--out", dir_ / "a.nc", "--lines", "none"});
  EXPECT_EQ(none.exit_code, 0) << none.err;
  EXPECT_EQ(none.out, "posting complete\n");
  EXPECT_EQ(ReadFile(dir_ / "a.nc"), toolpath_);
  EXPECT_EQ(dir_.Names(), (std::set<std::string>{"a.nc", "pic.bmp"}));

  std::filesystem::create_directory(dir_.path() / "sub");
  const auto chosen = Run({"--out", dir_ / "b.nc", "--lines", dir_ / "sub/b.lines"});
  EXPECT_EQ(chosen.exit_code, 0) << chosen.err;
  EXPECT_EQ(ReadFile(dir_ / "b.nc"), toolpath_);
  EXPECT_EQ(ReadFile(dir_ / "sub/b.lines"), lines_);
  // A chosen line file takes the place of the default one, named by adding ".cdl" to the --out
  // path, and is not written beside it.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "b.nc.cdl"));
}

// Run puts --image pic.bmp before each case's arguments, which is why the second case clashes with
// the picture without naming --image itself.
TEST_F(BatchTargets, LinesIsCheckedAgainstTheOtherFiles) {
  struct Case {
    std::vector<std::string> arguments;
    const char* error;
  };
  const Case cases[] = {
      {{"--out", dir_ / "a.nc", "--lines", dir_ / "a.nc"}, "--out and --lines name the same file"},
      {{"--out", "-", "--lines", dir_ / "pic.bmp"}, "--image and --lines name the same file"},
      {{"--out", dir_ / "a.nc", "--lines", dir_ / "h.csv", "--heights", dir_ / "h.csv"},
       "--lines and --heights name the same file"},
      // Only --out takes "-" for standard output; no file "-" is made.
      {{"--out", "-", "--heights", "-"}, "--heights writes a file, not standard output"},
      {{"--out", "-", "--report", "-"}, "--out and --report both write to standard output"},
      {{"--out", dir_ / "a.nc", "--render", "-"}, "--render writes a file, not standard output"},
      {{"--out", dir_ / "a.nc", "--lines", "-"}, "--lines writes a file, not standard output"},
      {{"--preview", "-"},
       "--preview writes a file, not standard output ('-' is for --out and --report): ./- names"},
      {{"--lines", dir_ / "x.cdl"}, "--lines needs --out"},
      {{"--out", dir_ / "a.nc", "--lines", ""}, "--lines needs a path"},
  };
  for (const Case& c : cases) {
    const auto r = Run(c.arguments);
    EXPECT_EQ(r.exit_code, 2) << c.error;
    // Only a part of the message has to match, so the program may put other text around it.
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
  // Checked once after all the cases: a refused command line must leave no output behind, not even
  // for the targets that were valid.
  EXPECT_EQ(dir_.Names(), std::set<std::string>{"pic.bmp"});
}

TEST_F(BatchTargets, AFifoIsWrittenIntoNotReplaced) {
  const std::string fifo = dir_ / "pipe.nc";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string read;
  // Opening a FIFO for reading waits for a writer and the other way round, so the reader needs its
  // own thread, started before the run. The string it fills is looked at only after join.
  std::thread reader([&] { read = ReadFile(fifo); });
  const auto r = Run({"--out", fifo, "--lines", "none"});
  // A failed run may never have opened the FIFO, and join would then wait for ever. Opening and
  // closing the write end gives the reader its end of file. With O_NONBLOCK the open fails at once
  // if no reader is there.
  if (r.exit_code != 0) ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));  // lets the reader go
  reader.join();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read, toolpath_);
  struct stat info;
  // A finished temporary renamed over the FIFO would show here as a regular file.
  ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(dir_.Names(), (std::set<std::string>{"pic.bmp", "pipe.nc"}));  // no backup, no temporary
}

TEST_F(BatchTargets, DevNullStaysADevice) {
  // As root a rename over /dev/null would make it a plain file; the line
  // file goes to the scratch folder, /dev being no place for it.
  const auto r = Run({"--out", "/dev/null", "--lines", dir_ / "job.cdl"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFile(dir_ / "job.cdl"), lines_);
  struct stat info;
  ASSERT_EQ(::lstat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  // The shell prints "ok" only if its own write to the device succeeded, so the device must still
  // accept data after the run.
  EXPECT_EQ(RunShell("echo -n x > /dev/null && echo ok", dir_.path()).out, "ok\n");
}

}  // namespace
}  // namespace tessary
