// tessary-batch takes a file name as the bytes given: a name that is not
// UTF-8 is read and written under exactly that name, a message shows an odd
// name on one line, and a name as long as the file system allows is written.

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <string>
#include <vector>

#include "support/read_file.h"
#include "support/run_batch.h"
#include "support/scratch_dir.h"

namespace tessary {
namespace {

using testing::ReadFile;
using testing::RunBatch;
using testing::ScratchDir;

const std::vector<std::string> kSmallJob = {"--horz-cuts", "10", "--vert-cuts", "10"};

testing::BatchResult RunIn(const ScratchDir& dir, std::vector<std::string> arguments) {
  arguments.insert(arguments.end(), kSmallJob.begin(), kSmallJob.end());
  return RunBatch(arguments, dir.path(), "cd " + testing::Quoted(dir.path().string()) + " && ");
}

void SavePicture(const ScratchDir& dir, const std::string& name) {
  QImage picture(20, 20, QImage::Format_RGB32);
  picture.fill(qRgb(90, 120, 200));
  picture.setPixel(3, 4, qRgb(250, 10, 10));
  ASSERT_TRUE(picture.save(QString::fromStdString(dir / "plain.bmp"), "BMP"));
  if (name != "plain.bmp") std::filesystem::copy_file(dir / "plain.bmp", dir.path() / name);
}

TEST(BatchNames, ANameThatIsNotUtf8IsReadAndWrittenAsItsBytes) {
  ScratchDir dir;
  const std::string latin1 = "caf\xe9";  // "café" in Latin-1
  SavePicture(dir, latin1 + ".bmp");
  const auto plain = RunIn(dir, {"--image", "plain.bmp", "--out", "plain.nc"});
  ASSERT_EQ(plain.exit_code, 0) << plain.err;

  const auto run = RunIn(dir, {"--image", latin1 + ".bmp", "--out", latin1 + ".nc", "--heights",
                               latin1 + "\xff.csv"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadFile(dir.path() / (latin1 + ".nc")), ReadFile(dir.path() / "plain.nc"));
  EXPECT_EQ(ReadFile(dir.path() / (latin1 + ".nc.cdl")), ReadFile(dir.path() / "plain.nc.cdl"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / (latin1 + "\xff.csv")));
  // Nothing under a mangled name (U+FFFD in place of the byte).
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find("\xef\xbf\xbd"), std::string::npos);

  // The same name in UTF-8 is another file, not found.
  const auto utf8 = RunIn(dir, {"--image", "caf\xc3\xa9.bmp", "--out", "x.nc"});
  EXPECT_EQ(utf8.exit_code, 1);
}

TEST(BatchNames, AMessageShowsAnOddNameOnOneLine) {
  ScratchDir dir;
  SavePicture(dir, "plain.bmp");
  const auto run = RunIn(dir, {"--image", "plain.bmp", "--out", "no\tfolder\n\x1b[2J/caf\xe9.nc"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "Could not write \"no\\tfolder\\n\\x1B[2J/caf\\xE9.nc\": No such file or directory\n");
}

TEST(BatchNames, ANameOfTheLongestLengthIsWritten) {
  ScratchDir dir;
  SavePicture(dir, "plain.bmp");
  // 251 bytes, and 255 with ".cdl": the longest a folder entry may be.
  const std::string name = std::string(245, 'n') + "\xc3\xa9" + ".nc" + "x";
  ASSERT_EQ(name.size() + 4, 255u);
  for (int run_number = 0; run_number < 2; ++run_number) {  // the second replaces the first's files
    SCOPED_TRACE(run_number);
    const auto run = RunIn(dir, {"--image", "plain.bmp", "--out", name});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / name));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / (name + ".cdl")));
    // No temporary left behind.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 3);
  }
  const auto too_long = RunIn(dir, {"--image", "plain.bmp", "--out", name + "y"});
  EXPECT_EQ(too_long.exit_code, 1);
  EXPECT_NE(too_long.err.find("File name too long"), std::string::npos) << too_long.err;
}

}  // namespace
}  // namespace tessary
