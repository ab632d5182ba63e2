// tessary-batch takes a file name as the bytes given: a name that is not
// UTF-8 is read and written under exactly that name, a message shows an odd
// name on one line, and a name as long as the file system allows is written.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "image/qt/picture_loader.h"
#include "model/message_catalogue.h"
#include "platform/picture_surface.h"
#include "platform/text_output.h"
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

  const auto run =
      RunIn(dir, {"--image", latin1 + ".bmp", "--out", latin1 + ".nc", "--heights", latin1 + "\xff.csv"});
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

// Every path option, in either spelling, keeps the bytes given; every other
// argument reads as before.
TEST(BatchNames, ArgumentsKeepTheirBytes) {
  const std::string odd =
      "a\xe9\xf0\x9f\x92\xa9\xed\xb2\x80\xc3";  // stray bytes around U+1F4A9 (a pair ending in U+DCA9)
  const std::string image = "--image=" + odd + ".bmp", out = odd + ".nc", heights = odd + ".csv";
  const char* argv[] = {
      "tessary-batch", image.c_str(),        "--out",   out.c_str(), "--heights", heights.c_str(),
      "--preview",     "pr\xc3\xa9view.png", "--width", "2"};
  const QStringList arguments = ArgumentsFromBytes(10, argv);
  EXPECT_EQ(arguments.at(7), QString::fromUtf8("pr\xc3\xa9view.png"));
  const BatchOptions options = ParseBatchOptions(arguments);
  ASSERT_EQ(options.outcome, BatchOptions::kRun) << options.err_text;
  EXPECT_EQ(options.job.fields.pic_name, odd + ".bmp");
  EXPECT_EQ(options.job.fields.out_file, out);
  EXPECT_EQ(options.job.heights_path, heights);
  EXPECT_EQ(options.job.preview_path, "pr\xc3\xa9view.png");
}

// The picture is opened by its bytes; what is not a readable file is
// refused with the name shown on one line.
TEST(BatchNames, PictureOpenedByItsBytes) {
  ScratchDir dir;
  SavePicture(dir, "caf\xe9.bmp");
  EXPECT_EQ(DecodePicture(dir / "caf\xe9.bmp").size(), QSize(20, 20));

  std::filesystem::create_directory(dir.path() / "folder\xe9");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);  // refused, not waited on
  const struct {
    std::string name, error;
  } cases[] = {
      {"missing\n\xe9.bmp", "\"missing\\n\\xE9.bmp\": no such file"},
      {"caf\xe9.bmp/x", "\"caf\\xE9.bmp/x\": no such file"},
      {"folder\xe9", "\"folder\\xE9\": not a file"},
      {"pipe", "\"pipe\": not a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    try {
      DecodePicture(path);
      ADD_FAILURE() << "loaded";
    } catch (const PictureError& error) {
      const std::string text = error.what();
      const std::string folder = dir.path().string() + "/";
      EXPECT_EQ(text, "cannot load picture \"" + folder + c.error.substr(1));
    }
  }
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

namespace tessary {
namespace {

// A temporary beside a long name is cut short at a character's start, so
// its name fits a folder entry and stays well-formed UTF-8; each is its own.
TEST(BatchNames, TemporariesOfLongNamesFitAndDiffer) {
  ScratchDir dir;
  FileOutput output;
  const struct {
    std::string name;
    std::size_t kept;  // bytes of the name the temporary starts with
  } cases[] = {
      {"job.nc", 6},
      {std::string(229, 'a'), 229},               // just fits whole
      {std::string(255, 'b'), 229},               // cut short
      {std::string(228, 'c') + "\xc3\xa9", 228},  // the cut would split the "é"
      {std::string(227, 'd') + "\xc3\xa9x", 229},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.size());
    const std::string target = dir / c.name;
    std::string first, second, reason;
    auto a = output.CreateBeside(target, first, reason);
    auto b = output.CreateBeside(target, second, reason);
    ASSERT_TRUE(a && b) << reason;
    EXPECT_NE(first, second);
    const std::string name = std::filesystem::path(first).filename().string();
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(name.substr(0, c.kept), c.name.substr(0, c.kept));
    EXPECT_EQ(name.substr(c.kept, 5), ".tmp-");
    EXPECT_EQ(QuotedPath(name).find("\\x"), std::string::npos) << QuotedPath(name);
    output.Remove(first);
    output.Remove(second);
  }
}

}  // namespace
}  // namespace tessary
