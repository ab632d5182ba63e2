// Files that cannot be written: each failure names the path and the
// system's reason, "posting complete" is not said, and the toolpath and
// line file already there are left byte for byte as they were, with no
// temporary left behind. On real folders through the batch front end and
// the window; disk-full and read-only file systems on a small tmpfs of our
// own where the tests may mount one; the rest through the text-output
// interface.

#include <sys/mount.h>
#include <unistd.h>

#include <QImage>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string_view>

#include "hardening.h"
#include "model/job_settings.h"
#include "model/field_values.h"
#include "model/working_state.h"
#include "platform/text_output.h"
#include "support/memory_files.h"
#include "posting/post_out.h"
#include "ui_harness.h"

namespace tessary::testing {
namespace {

const std::string kOldToolpath = "G00Z1.\r\nX0.Y0.\r\nG01\r\nY0.Z0.\r\n";
const std::string kOldLines = "LINE   0.,0.,0.,0.,0.,0.,10,1,1\r\n";

void SavePicture(const std::string& path, int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) picture.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x * y) % 256));
  ASSERT_TRUE(picture.save(QString::fromStdString(path)));
}

std::string Failure(const std::string& path, const std::string& reason) {
  return "Could not write \"" + path + "\": " + reason;
}

// The folder holds exactly the given files with the given bytes.
void ExpectFolder(const fs::path& folder, const std::map<std::string, std::string>& files) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::directory_iterator(folder))
    found[entry.path().filename().string()] = entry.is_directory() ? "<folder>" : ReadFile(entry.path());
  EXPECT_EQ(found, files);
}

TEST(WriteFaults, OnRealFoldersThroughTheBatchFrontEnd) {
  ScratchDir dir;
  SavePicture(dir / "picture.bmp", 30, 20);
  fs::create_directories(dir.path() / "out" / "folder.nc");
  fs::create_directories(dir.path() / "out" / "lines.nc.cdl");
  WriteFile(dir / "out/lines.nc", kOldToolpath);
  WriteFile(dir / "out/folder.nc.cdl", kOldLines);
  const std::map<std::string, std::string> before = {
      {"folder.nc", "<folder>"}, {"folder.nc.cdl", kOldLines}, {"lines.nc", kOldToolpath}, {"lines.nc.cdl", "<folder>"}};
  const struct {
    const char* what;
    std::string out, message;
  } cases[] = {
      {"the output folder is missing", dir / "missing/job.nc", Failure(dir / "missing/job.nc", "No such file or directory")},
      {"the toolpath path is a folder", dir / "out/folder.nc", Failure(dir / "out/folder.nc", "Is a directory")},
      {"the line-file path is a folder, after the toolpath was complete", dir / "out/lines.nc",
       Failure(dir / "out/lines.nc.cdl", "Is a directory")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const BatchResult r = RunBatch({"--image", dir / "picture.bmp", "--out", c.out, "--cut-left"}, dir.path());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, c.message + "\n");
    EXPECT_EQ(r.out, "");
    ExpectFolder(dir.path() / "out", before);
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
  }
}

// A folder the user may not write to. Root may write anywhere, so as root
// the batch runs as the user "nobody" in a folder of root's.
TEST(WriteFaults, AReadOnlyFolder) {
  ScratchDir dir;
  SavePicture(dir / "picture.bmp", 30, 20);
  const fs::path out = dir.path() / "read-only";
  fs::create_directories(out);
  WriteFile(out / "job.nc", kOldToolpath);
  WriteFile(out / "job.nc.cdl", kOldLines);
  fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  std::string prefix;
  if (::geteuid() == 0) {
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "root, and no setpriv to drop it";
    prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    fs::permissions(dir.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    // The build may lie where that user cannot reach (a home folder).
    if (std::system((prefix + "test -x " + Quoted(TESSARY_BATCH) + " -a -r " + Quoted(dir / "picture.bmp")).c_str()) != 0)
      GTEST_SKIP() << "the user nobody cannot run " << TESSARY_BATCH;
  }
  const BatchResult r = RunBatch({"--image", dir / "picture.bmp", "--out", (out / "job.nc").string()}, dir.path(), prefix);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.err, Failure((out / "job.nc").string(), "Permission denied") + "\n");
  EXPECT_EQ(r.out, "");
  ExpectFolder(out, {{"job.nc", kOldToolpath}, {"job.nc.cdl", kOldLines}});
}

// Runs the batch front end in a mount namespace of its own, with a tmpfs of
// the given size at `mount_point` holding the old files: "ro" makes it read
// only after they are in. What the folder then holds is copied to `after`.
// Skipped unless the tests may mount (as root, usually).
BatchResult RunOnTmpfs(const ScratchDir& dir, const std::string& size, bool read_only, const std::string& picture,
                       const std::vector<std::string>& options) {
  const std::string mount_point = dir / "disk", staging = dir / "staging", after = dir / "after";
  fs::create_directories(mount_point);
  fs::create_directories(after);
  std::string batch = Quoted(TESSARY_BATCH) + " --image " + Quoted(picture) + " --out " + Quoted(mount_point + "/job.nc");
  for (const std::string& o : options) batch += " " + Quoted(o);
  const std::string script = "set -e; mount -t tmpfs -o size=" + size + " tessary-test " + Quoted(mount_point) +
                             "; cp -a " + Quoted(staging) + "/. " + Quoted(mount_point) + "/; " +
                             (read_only ? "mount -o remount,ro " + Quoted(mount_point) + "; " : std::string()) +
                             "set +e; " + batch + "; code=$?; cp -a " + Quoted(mount_point) + "/. " + Quoted(after) +
                             "/; exit $code";
  return RunShell("unshare --mount --propagation private sh -c " + Quoted(script), dir.path());
}

bool MayMount() {
  return ::geteuid() == 0 && std::system("unshare --mount --propagation private sh -c "
                                         "'mount -t tmpfs -o size=64k probe /mnt' >/dev/null 2>&1") == 0;
}

TEST(WriteFaults, ADiskThatFillsUpPartWay) {
  if (!MayMount()) GTEST_SKIP() << "cannot mount a tmpfs here";
  ScratchDir dir;
  SavePicture(dir / "picture.bmp", 100, 100);
  fs::create_directories(dir.path() / "staging");
  WriteFile(dir / "staging/job.nc", kOldToolpath);
  WriteFile(dir / "staging/job.nc.cdl", kOldLines);
  // All four directions on 100 x 100 cuts: a toolpath of about 0.45 MB and
  // a line file of about 2 MB, each written a megabyte at a time. One
  // megabyte of disk fails the line file's first write, with the toolpath
  // still on its way; two fail the line file's last write, after the
  // toolpath is complete.
  const std::vector<std::string> job = {"--horz-cuts", "100", "--vert-cuts", "100",
                                        "--cut-down",  "--cut-left", "--cut-right"};
  for (const char* size : {"1m", "2m"}) {
    SCOPED_TRACE(std::string("a disk of ") + size);
    fs::remove_all(dir.path() / "after");
    const BatchResult r = RunOnTmpfs(dir, size, false, dir / "picture.bmp", job);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.err, Failure(dir / "disk/job.nc.cdl", "No space left on device") + "\n");
    EXPECT_EQ(r.out, "");
    ExpectFolder(dir.path() / "after", {{"job.nc", kOldToolpath}, {"job.nc.cdl", kOldLines}});
  }
  // The same job fits on a disk of four.
  fs::remove_all(dir.path() / "after");
  const BatchResult r = RunOnTmpfs(dir, "4m", false, dir / "picture.bmp", job);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, kPosted + "\n");
  EXPECT_NE(ReadFile(dir / "after/job.nc"), kOldToolpath);
}

// The file named is the one that met the full disk first, even when the
// other one then fails too.
TEST(WriteFaults, AFullDiskNamesTheFileThatFilledIt) {
  WorkingState state;
  state.GridNX = state.GridNY = 100;
  state.Vmap.Resize(100, 100);
  for (int i = 0; i <= 100; ++i)
    for (int j = 0; j <= 100; ++j) state.Vmap(i, j) = Vertex{i * 0.01f, j * 0.01f, ((i * j) % 7) / 7.0f};
  FieldValues fields;
  fields.out_file = "/disk/job.nc";
  fields.dir = {true, true, true, true};
  const std::map<std::string, std::string> old_files = {{"/disk/job.nc", kOldToolpath},
                                                        {"/disk/job.nc.cdl", kOldLines}};
  // The files are written a megabyte at a time: the line file (about 1.8
  // MB) once while the passes are written, then the toolpath (about 0.4
  // MB) whole, then the rest of the line file.
  MemoryFiles roomy;
  RecordingMessages posted;
  ASSERT_TRUE(PostOut(state, fields, posted, roomy, NoProgress()));
  const std::size_t toolpath = roomy.files["/disk/job.nc"].size(), lines = roomy.files["/disk/job.nc.cdl"].size();
  ASSERT_GT(lines, std::size_t{1} << 20);
  ASSERT_LT(toolpath, std::size_t{1} << 20);
  const std::size_t old_bytes = kOldToolpath.size() + kOldLines.size();
  const struct {
    std::size_t capacity;
    std::string message;
  } cases[] = {
      {old_bytes + (std::size_t{1} << 19), Failure("/disk/job.nc.cdl", "No space left on device")},  // passes
      {old_bytes + (std::size_t{1} << 20) + toolpath / 2, Failure("/disk/job.nc", "No space left on device")},
      {old_bytes + toolpath + lines - 1, Failure("/disk/job.nc.cdl", "No space left on device")},  // the last byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capacity);
    MemoryFiles disk;
    disk.capacity = c.capacity;
    disk.files = old_files;
    RecordingMessages messages;
    EXPECT_FALSE(PostOut(state, fields, messages, disk, NoProgress()));
    EXPECT_EQ(messages.shown, std::vector<std::string>{c.message});
    EXPECT_EQ(disk.files, old_files);
  }
}

TEST(WriteFaults, AReadOnlyFileSystem) {
  if (!MayMount()) GTEST_SKIP() << "cannot mount a tmpfs here";
  ScratchDir dir;
  SavePicture(dir / "picture.bmp", 30, 20);
  fs::create_directories(dir.path() / "staging");
  WriteFile(dir / "staging/job.nc", kOldToolpath);
  WriteFile(dir / "staging/job.nc.cdl", kOldLines);
  const BatchResult r = RunOnTmpfs(dir, "1m", true, dir / "picture.bmp", {});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.err, Failure(dir / "disk/job.nc", "Read-only file system") + "\n");
  EXPECT_EQ(r.out, "");
  ExpectFolder(dir.path() / "after", {{"job.nc", kOldToolpath}, {"job.nc.cdl", kOldLines}});
}

// The real window on a recording platform whose files live in memory and
// fail on cue.
struct FaultyWindow {
  RecordingMessages messages;
  HookedEvents events;
  ScriptedDialog dialog;
  MemoryFiles files;
  MainWindow window{{messages, events, dialog, files}};

  FaultyWindow() { window.Start(); }
  void Click(const char* button) {
    window.findChild<QPushButton*>(QLatin1String(button))->click();
    WaitForJob(window);
  }
  std::vector<std::string> Take() {
    std::vector<std::string> shown;
    shown.swap(messages.shown);
    return shown;
  }
};

TEST(WriteFaults, InTheWindowThroughTheTextOutput) {
  ScratchDir dir;
  SavePicture(dir / "picture.bmp", 60, 40);
  FaultyWindow w;
  w.dialog.answers = {dir / "picture.bmp", std::string("/out/job.nc")};
  w.Click("cmd_browseimage");
  w.Click("Command1");
  w.Click("cmd_browseoutfile");
  for (int d = 0; d < kDirBoxCount; ++d)
    w.window.findChild<QCheckBox*>(QStringLiteral("chk_dir_%1").arg(d))->setChecked(true);
  ASSERT_EQ(w.Take(), std::vector<std::string>{kLoaded});

  const std::map<std::string, std::string> old_files = {{"/out/job.nc", kOldToolpath},
                                                        {"/out/job.nc.cdl", kOldLines}};
  const struct {
    const char* what;
    std::function<void(MemoryFiles::Faults&)> fault;
    std::string message;
  } cases[] = {
      {"a folder that may not be written", [](MemoryFiles::Faults& f) { f.create = "/out/job.nc"; },
       Failure("/out/job.nc", "Permission denied")},
      {"a disk that fills up in the toolpath",
       [](MemoryFiles::Faults& f) {
         f.write = "/out/job.nc";
         f.write_after = 1000;
       },
       Failure("/out/job.nc", "No space left on device")},
      {"a disk that fills up in the line file",
       [](MemoryFiles::Faults& f) {
         f.write = "/out/job.nc.cdl";
         f.write_after = 5000;
       },
       Failure("/out/job.nc.cdl", "No space left on device")},
      {"the line file failing once the toolpath is in place",
       [](MemoryFiles::Faults& f) { f.replace = "/out/job.nc.cdl"; }, Failure("/out/job.nc.cdl", "Is a directory")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    w.files.files = old_files;
    c.fault(w.files.faults);
    w.Click("Command2");
    EXPECT_EQ(w.Take(), std::vector<std::string>{c.message});
    EXPECT_EQ(w.files.files, old_files);
    EXPECT_TRUE(w.files.faults.create.empty() && w.files.faults.write.empty() && w.files.faults.replace.empty())
        << "the fault was not reached";
    EXPECT_FALSE(w.window.CommandRunning());
  }
  // Nothing is stuck: the next post goes through.
  w.Click("Command2");
  EXPECT_EQ(w.Take(), std::vector<std::string>{kPosted});
  EXPECT_NE(w.files.files["/out/job.nc"], kOldToolpath);
}

TEST(WriteFaults, InTheWindowOnRealFolders) {
  ScratchDir dir;
  SavePicture(dir / "picture.bmp", 30, 20);
  fs::create_directories(dir.path() / "folder.nc");
  fs::create_directories(dir.path() / "lines.nc.cdl");
  WriteFile(dir / "lines.nc", kOldToolpath);
  Harness h;
  h.LoadPicture(QString::fromStdString(dir / "picture.bmp"));
  ASSERT_EQ(h.TakeMessages(), std::vector<std::string>{kLoaded});
  const struct {
    std::string out, message;
  } cases[] = {
      {dir / "missing/job.nc", Failure(dir / "missing/job.nc", "No such file or directory")},
      {dir / "folder.nc", Failure(dir / "folder.nc", "Is a directory")},
      {dir / "lines.nc", Failure(dir / "lines.nc.cdl", "Is a directory")},
  };
  const std::set<std::string> names = dir.Names();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    h.ChooseOutFile(QString::fromStdString(c.out));
    h.Click("Command2");
    EXPECT_EQ(h.TakeMessages(), std::vector<std::string>{c.message});
    EXPECT_EQ(dir.Names(), names);
    EXPECT_EQ(ReadFile(dir / "lines.nc"), kOldToolpath);
    EXPECT_TRUE(fs::is_empty(dir.path() / "folder.nc"));
  }
}

}  // namespace
}  // namespace tessary::testing
