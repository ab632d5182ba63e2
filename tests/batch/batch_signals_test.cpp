// Ctrl-C, SIGTERM and SIGHUP in the middle of a job, in a child process
// that holds named temporaries (a file system without anonymous ones).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <memory>
#include <set>
#include <string>

#include "batch/batch_run.h"
#include "platform/temporaries.h"
#include "platform/text_output.h"
#include "support/read_file.h"
#include "support/scratch_dir.h"

namespace tessary {
namespace {

using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// A child that runs body with the batch front end's signal handling and
// its standard error in err_path; body gets a pipe end to say "ready" on
// and one to wait for the parent's go-ahead.
pid_t StartChild(const std::string& err_path, int (&ready)[2], int (&go)[2],
                 void (*body)(const ScratchDir&, int ready, int go), const ScratchDir& dir) {
  if (::pipe(ready) != 0 || ::pipe(go) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(err, STDERR_FILENO);
    EndBatchOnSignals();
    body(dir, ready[1], go[0]);
    ::_exit(99);  // the signal should have ended it
  }
  ::close(ready[1]);
  ::close(go[0]);
  return child;
}

void Say(int fd) {
  const char byte = 1;
  if (::write(fd, &byte, 1) != 1) ::_exit(98);
}
void Wait(int fd) {
  char byte;
  if (::read(fd, &byte, 1) != 1) ::_exit(97);
}

// Both files half written into named temporaries, then waiting.
void HalfWritten(const ScratchDir& dir, int ready, int) {
  FileOutput output(false);
  std::string temps[2], reason;
  auto toolpath = output.CreateBeside(dir / "job.nc", temps[0], reason);
  auto lines = output.CreateBeside(dir / "job.nc.cdl", temps[1], reason);
  if (!toolpath || !lines || temps[0].empty() || temps[1].empty() || !toolpath->Write("G00") ||
      !lines->Write("LINE"))
    ::_exit(96);
  Say(ready);
  for (;;) ::pause();
}

TEST(BatchSignals, ASignalRemovesTheTemporariesAndExitsWithItsCode) {
  const struct {
    int signal;
    int code;
    const char* text;
  } cases[] = {
      {SIGINT, 130, "Stopped by SIGINT; the job's temporary files are removed.\n"},
      {SIGTERM, 143, "Stopped by SIGTERM; the job's temporary files are removed.\n"},
      {SIGHUP, 129, "Stopped by SIGHUP; the job's temporary files are removed.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    ScratchDir dir;
    WriteFile(dir / "job.nc", "old toolpath");
    WriteFile(dir / "job.nc.cdl", "old lines");
    int ready[2], go[2];
    const pid_t child = StartChild(dir / "err.txt", ready, go, HalfWritten, dir);
    ASSERT_GT(child, 0);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child made its temporaries";
    EXPECT_EQ(dir.Names().size(), 5u) << "two temporaries beside the old pair and err.txt";
    ::kill(child, c.signal);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(ready[0]);
    ::close(go[1]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.code);
    EXPECT_EQ(ReadFile(dir / "err.txt"), c.text);
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"job.nc", "job.nc.cdl", "err.txt"}));
    EXPECT_EQ(ReadFile(dir / "job.nc"), "old toolpath");
    EXPECT_EQ(ReadFile(dir / "job.nc.cdl"), "old lines");
  }
}

// A complete file renamed into place while a signal waits for the renames.
void RenamingWhenSignalled(const ScratchDir& dir, int ready, int go) {
  FileOutput output(false);
  std::string temp, reason;
  auto toolpath = output.CreateBeside(dir / "job.nc", temp, reason);
  if (!toolpath || !toolpath->Write("new toolpath") || !toolpath->Finish()) ::_exit(96);
  {
    const SignalsDeferred renaming;
    Say(ready);
    Wait(go);  // the signal has come by now
    if (!output.Replace(temp, dir / "job.nc", reason)) ::_exit(95);
  }
  ::_exit(94);  // the signal should have been acted on as the renames ended
}

TEST(BatchSignals, ASignalWaitsForTheRenamesThatPutTheFilesInPlace) {
  ScratchDir dir;
  WriteFile(dir / "job.nc", "old toolpath");
  int ready[2], go[2];
  const pid_t child = StartChild(dir / "err.txt", ready, go, RenamingWhenSignalled, dir);
  ASSERT_GT(child, 0);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::kill(child, SIGTERM);
  ASSERT_EQ(::write(go[1], &byte, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(ready[0]);
  ::close(go[1]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 143);
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"job.nc", "err.txt"}));
  EXPECT_EQ(ReadFile(dir / "job.nc"), "new toolpath");
}

}  // namespace
}  // namespace tessary
