/*
 * Runs FileOutput on real scratch folders, since permissions, links, pipes and renames only show
 * their effect on a real file system. A job's path is CreateBeside, then Write and Finish on the
 * sink, then Replace with the temporary's name, then SyncFolderOf; WriteThrough walks it and turns
 * a failure into text. After a job the tests look at the target's content and at the names left in
 * the folder, so a forgotten temporary fails them. Some tests fork, to run as another user, to be
 * killed mid-write or to obtain the id of a finished process.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "platform/text_output.h"
#include "support/read_file.h"
#include "support/scratch_dir.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// Writes text to target the way a job does: a temporary beside it,
// renamed over it. Returns the failure's reason, empty when done.
std::string WriteThrough(FileOutput& output, const std::string& target, const std::string& text) {
  std::string temp, reason;
  // Without a sink, temp has to stay empty: the caller then has no file to rename or remove.
  auto sink = output.CreateBeside(target, temp, reason);
  if (!sink) {
    EXPECT_TRUE(temp.empty());
    return reason;
  }
  if (!sink->Write(text) || !sink->Finish()) return sink->Reason();
  // A failed rename leaves the temporary under its own name, so it is removed here. The reason was
  // filled in by Replace and is not touched by this Remove, which is not given it.
  if (!output.Replace(temp, target, reason)) {
    output.Remove(temp);
    return reason;
  }
  // Comes after Replace, because it is the rename that changes the folder's entries.
  output.SyncFolderOf(target);
  return "";
}

// The mask drops the file type bits from st_mode, so the result compares directly with values such
// as 0600. stat follows links, so for a link this is the mode of the file it leads to.
mode_t ModeOf(const std::string& path) {
  struct stat info;
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(FileOutputStatus, AMissingFileIsToldApartFromOtherFailures) {
  ScratchDir dir;
  fs::create_directory(dir.path() / "folder");
  WriteFile(dir / "file", "x");
  FileOutput output;
  // The cases share one folder and run in order: "remove a file" comes last because the renames
  // before it need that file to exist.
  const struct {
    const char* what;
    std::function<FileStatus(std::string&)> act;
    // The kind cannot be told from the reason. Renaming into a missing folder gives the same "No
    // such file or directory" as a missing source, yet it is kFailed, since the file to be renamed
    // is there.
    FileStatus::Kind kind;
    std::string reason;
  } cases[] = {
      {"rename a missing file", [&](std::string& r) { return output.Replace(dir / "none", dir / "to", r); },
       FileStatus::kMissing, "No such file or directory"},
      {"remove a missing file", [&](std::string& r) { return output.Remove(dir / "none", r); },
       FileStatus::kMissing, "No such file or directory"},
      {"rename a folder over a file",
       [&](std::string& r) { return output.Replace(dir / "folder", dir / "file", r); }, FileStatus::kFailed,
       "Is a directory"},
      {"rename into a missing folder",
       [&](std::string& r) { return output.Replace(dir / "file", dir / "none/file", r); },
       FileStatus::kFailed, "No such file or directory"},
      {"remove a folder", [&](std::string& r) { return output.Remove(dir / "folder", r); },
       FileStatus::kFailed, "Is a directory"},
      {"remove a file", [&](std::string& r) { return output.Remove(dir / "file", r); }, FileStatus::kDone,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string reason;
    EXPECT_EQ(c.act(reason).kind(), c.kind);
    EXPECT_EQ(reason, c.reason);
  }
}

// Both kinds of temporary: without a name where the system allows, named.
constexpr bool kAnonymous[] = {true, false};

TEST(FileOutputModes, AReplacedFileKeepsItsPermissions) {
  for (bool anonymous : kAnonymous)
    for (mode_t mode : {0600, 0640, 0755, 0604}) {
      // The mode is printed in decimal: 0600 shows as 384.
      SCOPED_TRACE(std::to_string(mode) + (anonymous ? ", anonymous temporary" : ", named temporary"));
      ScratchDir dir;
      WriteFile(dir / "job.nc", "old");
      // Set with chmod, which the umask does not affect, so the file has exactly this mode before
      // the job.
      ASSERT_EQ(::chmod((dir / "job.nc").c_str(), mode), 0);
      FileOutput output(anonymous);
      EXPECT_EQ(WriteThrough(output, dir / "job.nc", "new"), "");
      EXPECT_EQ(ReadFile(dir / "job.nc"), "new");
      EXPECT_EQ(ModeOf(dir / "job.nc"), mode);
      EXPECT_EQ(dir.Names(), std::set<std::string>{"job.nc"});
    }
}

// A rename needs write permission on the folder only, so replacing a read-only file would succeed
// if nothing looked at the file's own permissions. This test keeps that check in place.
TEST(FileOutputModes, AFileTheUserMayNotWriteIsRefusedInAWritableFolder) {
  ScratchDir dir;
  WriteFile(dir / "job.nc", "old");
  FileOutput output;
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod((dir / "job.nc").c_str(), 0444), 0);
    EXPECT_EQ(WriteThrough(output, dir / "job.nc", "new"), "Permission denied");
  } else {
    // Root may write any file: a child running as nobody tries instead, in
    // a folder nobody owns, on a file only root may write.
    constexpr uid_t kNobody = 65534;
    // Nobody owns the folder and may create and rename in it, so only the file's mode 0644, still
    // owned by root, can cause the refusal.
    ASSERT_EQ(::chown(dir.path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod((dir / "job.nc").c_str(), 0644), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The group has to change first: once the user id is no longer root, setgid to another group
      // is not permitted. The child leaves through _exit, so it does not run the exit handlers or
      // flush the buffers it inherited from the test program.
      if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
      ::_exit(WriteThrough(output, dir / "job.nc", "new") == "Permission denied" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not refused as expected, 2: could not become nobody";
  }
  EXPECT_EQ(ReadFile(dir / "job.nc"), "old");
  EXPECT_EQ(dir.Names(), std::set<std::string>{"job.nc"});
}

TEST(FileOutputLinks, ALinkIsWrittenThroughAndStays) {
  for (bool anonymous : kAnonymous) {
    SCOPED_TRACE(anonymous ? "anonymous temporary" : "named temporary");
    // job.nc -> ../real/chain -> file (a relative link in another folder).
    ScratchDir dir;
    fs::create_directory(dir.path() / "out");
    fs::create_directory(dir.path() / "real");
    WriteFile(dir / "real/file", "old");
    ASSERT_EQ(::chmod((dir / "real/file").c_str(), 0600), 0);
    // A relative link is resolved from the folder that holds it, not from the working directory:
    // "file" from real, "../real/chain" from out. Reading the text of job.nc's link in the wrong
    // folder would miss the target.
    fs::create_symlink("file", dir.path() / "real/chain");
    fs::create_symlink("../real/chain", dir.path() / "out/job.nc");
    FileOutput output(anonymous);
    EXPECT_EQ(WriteThrough(output, dir / "out/job.nc", "new"), "");
    EXPECT_TRUE(fs::is_symlink(dir.path() / "out/job.nc"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "real/chain"));
    EXPECT_EQ(fs::read_symlink(dir.path() / "out/job.nc"), "../real/chain");
    EXPECT_EQ(ReadFile(dir / "real/file"), "new");
    EXPECT_EQ(ModeOf(dir / "real/file"), 0600u);
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"out", "real"}));
    // Names() gives the top level only, so the entries inside each folder are counted: the link in
    // out, the file and the chain link in real. One more would be a temporary left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "out"), {}), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "real"), {}), 2) << "no temporary left";
  }
}

TEST(FileOutputSpecialFiles, AFifoOrDeviceIsWrittenStraightIntoWithNoTemporary) {
  for (bool anonymous : kAnonymous) {
    SCOPED_TRACE(anonymous ? "anonymous temporary" : "named temporary");
    ScratchDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink("fifo", dir.path() / "link");  // reached through a link
    FileOutput output(anonymous);
    std::string read;
    // Opening a FIFO for writing normally waits for a reader, so the reader has to be started
    // before CreateBeside.
    std::thread reader([&] { read = ReadFile(dir / "fifo"); });
    // Starts non-empty, so an empty temp afterwards shows that CreateBeside cleared it.
    std::string temp = "unset", reason;
    auto sink = output.CreateBeside(dir / "link", temp, reason);
    // The ASSERT below returns from the test, and destroying a thread that is still joinable ends
    // the program. Opening and closing the write end lets the reader's open return and its read
    // reach the end of the file. O_NONBLOCK keeps this open from waiting when no reader is there.
    if (!sink) ::close(::open((dir / "fifo").c_str(), O_WRONLY | O_NONBLOCK));  // lets the reader go
    ASSERT_TRUE(sink) << reason;
    EXPECT_EQ(temp, "");
    EXPECT_TRUE(sink->Write("through the pipe"));
    EXPECT_TRUE(sink->Finish()) << sink->Reason();
    // The reader stops at end of file, which comes only when the write end is closed. The sink
    // still exists here, so Finish itself has to close it. The join also makes it valid to look at
    // read from this thread.
    reader.join();
    EXPECT_EQ(read, "through the pipe");
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"fifo", "link"}));

    sink = output.CreateBeside("/dev/null", temp, reason);
    ASSERT_TRUE(sink) << reason;
    EXPECT_EQ(temp, "");
    EXPECT_TRUE(sink->Write("gone") && sink->Finish()) << sink->Reason();
    // Renaming a temporary over the device would have left a regular file in its place.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
  }
}

TEST(FileOutputLinks, LinksThatLeadNowhereUsableAreRefused) {
  ScratchDir dir;
  fs::create_directory(dir.path() / "folder");
  fs::create_symlink(dir.path() / "gone", dir.path() / "dangling");
  fs::create_symlink("folder", dir.path() / "to-folder");
  fs::create_symlink("loop-b", dir.path() / "loop-a");
  fs::create_symlink("loop-a", dir.path() / "loop-b");
  // Taken once before the cases: each refusal has to leave the same names, with no temporary
  // beside the link.
  const auto before = dir.Names();
  const struct {
    const char* name;
    std::string reason;
  } cases[] = {
      {"dangling", "the link leads to no file"},
      {"to-folder", "the link leads to a folder"},
      {"loop-a", "Too many levels of symbolic links"},
  };
  FileOutput output;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WriteThrough(output, dir / c.name, "new"), c.reason);
    EXPECT_EQ(dir.Names(), before);
    // Following to-folder must not put anything inside the folder it leads to.
    EXPECT_TRUE(fs::is_empty(dir.path() / "folder"));
  }
}

TEST(FileOutputTemporaries, AProcessKilledMidWriteLeavesOnlyTheOldFiles) {
  ScratchDir dir;
  WriteFile(dir / "job.nc", "old toolpath");
  WriteFile(dir / "job.nc.cdl", "old lines");
#ifdef O_TMPFILE
  // O_TMPFILE being defined does not mean that this file system supports it, so the test tries it
  // in the very folder it is going to use.
  if (int fd = ::open(dir.path().c_str(), O_TMPFILE | O_WRONLY, 0600); fd >= 0)
    ::close(fd);
  else
    GTEST_SKIP() << "this file system makes no temporaries without a name, so a named one stays behind";
#else
  GTEST_SKIP() << "this system makes no temporaries without a name, so a named one stays behind";
#endif
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileOutput output;
    std::string temps[2], reason;
    auto toolpath = output.CreateBeside(dir / "job.nc", temps[0], reason);
    auto lines = output.CreateBeside(dir / "job.nc.cdl", temps[1], reason);
    if (!toolpath || !lines || !toolpath->Write(std::string(1 << 20, 'x')) || !lines->Write("part"))
      ::_exit(1);
    // Sent only after both writes, so the kill arrives while both temporaries are open and before
    // any Finish or Replace.
    char byte = 1;
    if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
    // Waits to be killed. Returning would run the sinks' destructors, and a killed process gets no
    // such cleanup.
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  // The parent has closed its copy of the write end by now. If the child exits early, the read
  // therefore returns 0 and the check fails instead of waiting for ever.
  EXPECT_EQ(::read(ready[0], &byte, 1), 1) << "the child wrote part of both files";
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"job.nc", "job.nc.cdl"}));
  EXPECT_EQ(ReadFile(dir / "job.nc"), "old toolpath");
  EXPECT_EQ(ReadFile(dir / "job.nc.cdl"), "old lines");
}

}  // namespace
}  // namespace tessary

namespace tessary {
namespace {

// The name a temporary of process pid gets beside target.
std::string TempOf(const std::string& target, pid_t pid, const char* random = "0123456789ab") {
  // The process id is written as eight hex digits, padded with zeros: for id 4660 and target
  // job.nc the name is job.nc.tmp-00001234-0123456789ab.
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".tmp-%08x-%s", static_cast<unsigned>(pid), random);
  return target + suffix;
}

// A process id that no process has now: a child's, once it is reaped.
pid_t GonePid() {
  // Until it is waited for, an ended child still occupies its id, so the id is given out only
  // after waitpid.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST(FileOutputTemporaries, AJobRemovesTheTemporariesOfItsTargetLeftByGoneProcesses) {
  ScratchDir dir;
  const std::string target = dir / "job.nc";
  const pid_t gone = GonePid();
  const std::string stale = TempOf(target, gone);
  // Each name differs from the stale one in a single respect: the process, the target, the length
  // of the ending, or capital letters in the random part.
  const std::string kept[] = {
      TempOf(target, ::getpid()),           // this process's own
      TempOf(dir / "other.nc", gone),       // another target's
      target + ".tmp-0123",                 // not a name a job makes
      TempOf(target, gone, "0123456789AB"),  // nor this
  };
  WriteFile(stale, "partial");
  for (const auto& name : kept) WriteFile(name, "x");

  // While the target is not there, a stale temporary may hold the old file
  // of a job killed while renaming: it stays.
  FileOutput output(false);
  // The order of the two jobs matters. This one finds no target, keeps the stale file and creates
  // job.nc; the next one finds job.nc and may clear the stale file away.
  ASSERT_EQ(WriteThrough(output, target, "first"), "");
  EXPECT_TRUE(fs::exists(stale));
  ASSERT_EQ(WriteThrough(output, target, "new"), "");
  EXPECT_FALSE(fs::exists(stale));
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(name)) << name;
  EXPECT_EQ(ReadFile(target), "new");
}

}  // namespace
}  // namespace tessary
