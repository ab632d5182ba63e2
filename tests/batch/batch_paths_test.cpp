// tessary-batch refuses, as a usage error and before it reads or writes
// anything, a job whose files are one file under two names.

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <map>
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
using testing::WriteFile;

// Every file below the folder with its bytes (links as "-> target").
std::map<std::string, std::string> Snapshot(const std::filesystem::path& root) {
  // The map is ordered by relative path, so two snapshots compare equal whatever order the folder
  // is listed in.
  std::map<std::string, std::string> files;
  // The iterator does not descend into linked folders by default, so linked-sub is recorded as a
  // link and the files of sub are listed once.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = std::filesystem::relative(entry.path(), root).string();
    // Links must be tested first: is_regular_file follows them, so a link would be recorded as its
    // target's bytes, and a link replaced by an equal file would go unnoticed.
    if (entry.is_symlink())
      files[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
    else if (entry.is_regular_file())
      files[name] = ReadFile(entry.path());
    else
      files[name] = "(folder)";
  }
  return files;
}

// The message names the pair in a fixed order, not that of the command line: --heights given
// before --out still reads "--out and --heights".
struct AliasCase {
  const char* what;
  std::vector<std::string> arguments;  // run in the scratch folder
  const char* names;                   // the two the message names
};

// A toolpath brings a line file with .cdl added, so --out x.nc also claims x.nc.cdl. A leading
// FULL stands for the scratch folder, whose path is known only at run time.
const AliasCase kAliases[] = {
    {"heights over the toolpath",
     {"--image", "pic.bmp", "--heights", "a.nc", "--out", "a.nc"},
     "--out and --heights"},
    {"toolpath over the picture", {"--out", "pic.bmp", "--image", "pic.bmp"}, "--image and --out"},
    {"preview over the line file",
     {"--image", "pic.bmp", "--preview", "x.nc.cdl", "--out", "x.nc"},
     "the line file of --out and --preview"},
    {"toolpath over a link to the picture", {"--image", "pic.bmp", "--out", "link.bmp"}, "--image and --out"},
    {"a link to the toolpath as heights",
     {"--image", "pic.bmp", "--out", "job.nc", "--heights", "link.nc"},
     "--out and --heights"},
    {"the same name by another way",
     {"--image", "pic.bmp", "--heights", "sub/../h.csv", "--preview", "./h.csv"},
     "--heights and --preview"},
    {"a file not there yet in a linked folder",
     {"--image", "pic.bmp", "--out", "sub/new.nc", "--preview", "linked-sub/new.nc"},
     "--out and --preview"},
    {"a hard link to the picture", {"--image", "pic.bmp", "--preview", "hard.bmp"}, "--image and --preview"},
    {"the picture as heights by its full path",
     {"--image", "pic.bmp", "--heights", "FULL/pic.bmp"},
     "--image and --heights"},
};

TEST(BatchPaths, OneFileUnderTwoOptionsIsAUsageErrorThatTouchesNothing) {
  ScratchDir dir;
  QImage picture(20, 20, QImage::Format_RGB32);
  picture.fill(qRgb(90, 120, 200));
  ASSERT_TRUE(picture.save(QString::fromStdString(dir / "pic.bmp"), "BMP"));
  const std::filesystem::path root = dir.path();
  std::filesystem::create_directory(root / "sub");
  // The outputs exist beforehand with known bytes, so truncating or replacing one shows in the
  // snapshot. sub/new.nc is left out on purpose: its clash can be found only through its folder.
  WriteFile(dir / "job.nc", "earlier toolpath");
  WriteFile(dir / "a.nc", "earlier a");
  WriteFile(dir / "x.nc.cdl", "earlier line file");
  WriteFile(dir / "h.csv", "earlier heights");
  std::filesystem::create_symlink("pic.bmp", root / "link.bmp");
  std::filesystem::create_symlink("job.nc", root / "link.nc");
  std::filesystem::create_directory_symlink("sub", root / "linked-sub");
  // A hard link is a second entry for the same file, with no link to resolve, so comparing
  // resolved paths would miss it.
  std::filesystem::create_hard_link(root / "pic.bmp", root / "hard.bmp");

  for (const AliasCase& c : kAliases) {
    SCOPED_TRACE(c.what);
    const auto before = Snapshot(root);
    std::vector<std::string> arguments = c.arguments;
    for (std::string& a : arguments)
      if (a.rfind("FULL", 0) == 0) a.replace(0, 4, root.string());
    // The command changes into the scratch folder first, because the relative names in the cases
    // are meant from there.
    const auto run = RunBatch(arguments, root, "cd " + testing::Quoted(root.string()) + " && ");
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_EQ(run.out, "");
    const std::string first_line = run.err.substr(0, run.err.find('\n'));
    // The whole line is compared, so the right pair in the wrong order fails too.
    EXPECT_EQ(first_line, std::string("tessary-batch: ") + c.names + " name the same file");
    EXPECT_NE(run.err.find("\nUsage: tessary-batch"), std::string::npos) << run.err;
    // Comparing everything also catches a new file left behind, not just a changed one.
    EXPECT_EQ(Snapshot(root), before);
  }

  // Files that only look alike are each their own.
  const auto run = RunBatch({"--image", "pic.bmp", "--out", "pic.nc", "--heights", "pic.nc.csv", "--preview",
                             "sub/pic.nc.cdl", "--horz-cuts", "10", "--vert-cuts", "10"},
                            root, "cd " + testing::Quoted(root.string()) + " && ");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(std::filesystem::exists(root / "pic.nc.cdl"));
  // The line file of pic.nc and the preview share the name pic.nc.cdl but lie in different
  // folders, so the job runs and both are written.
  EXPECT_TRUE(std::filesystem::exists(root / "sub/pic.nc.cdl"));
}

}  // namespace
}  // namespace tessary
