#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "platform/temporaries.h"
#include "platform/text_output.h"

namespace tessary {
namespace {

// A file being written. One opened without a name (name_ set) is linked
// in under name_ only when finished, so a process killed before then
// leaves nothing behind.
class FdSink final : public TextSink {
 public:
  explicit FdSink(int fd, std::string name = {}) : fd_(fd), name_(std::move(name)) {}
  ~FdSink() override {
    if (fd_ >= 0) ::close(fd_);
  }

  bool Write(std::string_view bytes) override {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
      ssize_t n = ::write(fd_, p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        return Fail();
      }
      p += n;
      left -= static_cast<size_t>(n);
    }
    return true;
  }

  bool Finish() override {
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTTY) return Fail();
#ifdef O_TMPFILE
    if (!name_.empty()) {
      const std::string self = "/proc/self/fd/" + std::to_string(fd_);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name_.c_str(), AT_SYMLINK_FOLLOW) != 0) return Fail();
      HoldTemporary(name_.c_str());
    }
#endif
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return Fail();
    return true;
  }

  const std::string& Reason() const override { return reason_; }

 private:
  bool Fail() {
    reason_ = std::strerror(errno);
    return false;
  }

  int fd_;
  std::string name_;
  std::string reason_;
};

#ifdef NAME_MAX
constexpr std::size_t kMaxNameBytes = NAME_MAX;
#else
constexpr std::size_t kMaxNameBytes = 255;
#endif

// A temporary's name is TARGET.tmp-PID-RANDOM: the process that made it
// (eight hex digits) and a random part (twelve), a suffix of fixed length.
constexpr std::string_view kTempTag = ".tmp-";
constexpr std::size_t kPidDigits = 8, kRandomDigits = 12;
constexpr std::size_t kSuffixSize = kTempTag.size() + kPidDigits + 1 + kRandomDigits;

std::string Suffix() {
  static std::atomic<unsigned> counter{0};
  std::random_device device;
  char text[kSuffixSize + 1];
  std::snprintf(text, sizeof text, ".tmp-%08x-%08x%04x", static_cast<unsigned>(::getpid()) & 0xffffffffu,
                device(), counter++ & 0xffffu);
  return text;
}

// Where the target's name ends in its temporaries' names: cut short (at a
// character's start) where the whole would pass the longest name a folder
// entry may have, so that a target of any name the file system takes gets
// its temporary.
std::size_t TempNameEnd(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t most = kMaxNameBytes - kSuffixSize;
  std::size_t end = target.size();
  if (end - name_start > most) {
    end = name_start + most;
    while (end > name_start && (static_cast<unsigned char>(target[end]) & 0xc0u) == 0x80u) --end;
  }
  return end;
}

std::string TempName(const std::string& target) { return target.substr(0, TempNameEnd(target)) + Suffix(); }

// The folder part of path, "." when it has none.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsHex(std::string_view text) {
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return !text.empty();
}

// Removes the temporaries of target left by processes that are gone (killed
// before they could clean up). Called only while target is there: a process
// killed between moving the old file aside and putting the new one in place
// leaves the old one under a temporary's name, and that one is kept.
void RemoveStaleTemporaries(const std::string& target) {
  const std::size_t name_end = TempNameEnd(target);
  const std::size_t slash = target.rfind('/');
  const std::string stem = target.substr(slash == std::string::npos ? 0 : slash + 1,
                                         name_end - (slash == std::string::npos ? 0 : slash + 1));
  const std::string folder = FolderOf(target);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const unsigned self = static_cast<unsigned>(::getpid()) & 0xffffffffu;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() != stem.size() + kSuffixSize || name.substr(0, stem.size()) != stem) continue;
    const std::string_view suffix = name.substr(stem.size());
    const std::string_view pid_text = suffix.substr(kTempTag.size(), kPidDigits);
    if (suffix.substr(0, kTempTag.size()) != kTempTag || !IsHex(pid_text) ||
        suffix[kTempTag.size() + kPidDigits] != '-' || !IsHex(suffix.substr(kTempTag.size() + kPidDigits + 1)))
      continue;
    const unsigned pid = static_cast<unsigned>(std::stoul(std::string(pid_text), nullptr, 16));
    if (pid == self || pid == 0 || pid > static_cast<unsigned>(INT32_MAX)) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to judge
    ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

// The file a write to path reaches: path itself, or, where path is a
// symbolic link, the end of its chain of links. exists says whether that
// file is there, with its details in info. False with reason for a link
// that leads to no file, to a folder, or round in a loop.
bool ResolveTarget(const std::string& path, std::string& real, struct stat& info, bool& exists,
                   std::string& reason) {
  real = path;
  for (int hops = 0; hops <= 40; ++hops) {
    if (::lstat(real.c_str(), &info) != 0) {
      exists = false;
      if (hops == 0 || errno != ENOENT) return true;  // opening the file tells why
      reason = "the link leads to no file";
      return false;
    }
    if (!S_ISLNK(info.st_mode)) {
      exists = true;
      if (hops > 0 && S_ISDIR(info.st_mode)) {
        reason = "the link leads to a folder";
        return false;
      }
      return true;
    }
    std::string link(static_cast<std::size_t>(info.st_size) + 256, '\0');
    const ssize_t n = ::readlink(real.c_str(), link.data(), link.size());
    if (n < 0) {
      reason = std::strerror(errno);
      return false;
    }
    link.resize(static_cast<std::size_t>(n));
    real = link.front() == '/' || real.find('/') == std::string::npos ? link : FolderOf(real) + "/" + link;
  }
  reason = std::strerror(ELOOP);
  return false;
}

// Where path ends up after its links, even where that file is not (yet)
// there: a link whose file is moved aside still leads to where it was.
std::string Resolved(const std::string& path) {
  std::string real, reason;
  struct stat info;
  bool exists = false;
  ResolveTarget(path, real, info, exists, reason);
  return real;
}

}  // namespace

std::unique_ptr<TextSink> FileOutput::CreateBeside(const std::string& target, std::string& temp_path,
                                                   std::string& reason) {
  // A link is written through: the temporary sits beside the file it leads
  // to, so that renaming it over that file keeps the link.
  std::string real;
  struct stat info;
  bool exists = false;
  temp_path.clear();
  if (!ResolveTarget(target, real, info, exists, reason)) return nullptr;
  // A device, a FIFO or a socket is never replaced: it is written straight
  // into, with no temporary (temp_path stays empty). A FIFO blocks here
  // until something reads from it.
  if (exists && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    const int fd = ::open(real.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      reason = std::strerror(errno);
      return nullptr;
    }
    return std::make_unique<FdSink>(fd);
  }
  // A file the user may not write is refused as opening it would be,
  // even in a folder where a new file could be made.
  if (exists && S_ISREG(info.st_mode) && ::faccessat(AT_FDCWD, real.c_str(), W_OK, AT_EACCESS) != 0) {
    reason = std::strerror(errno);
    return nullptr;
  }
  if (exists && S_ISREG(info.st_mode)) RemoveStaleTemporaries(real);
#ifdef O_TMPFILE
  // Where the system allows, the temporary has no name until it is
  // complete; a file system that cannot do that gets a named one.
  if (anonymous_) {
    const int fd = ::open(FolderOf(real).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      if (exists && S_ISREG(info.st_mode)) ::fchmod(fd, info.st_mode & 07777);
      temp_path = TempName(real);
      return std::make_unique<FdSink>(fd, temp_path);
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      reason = std::strerror(errno);
      return nullptr;
    }
  }
#endif
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path = TempName(real);
    int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // The replacement keeps the old file's permissions.
      if (exists && S_ISREG(info.st_mode)) ::fchmod(fd, info.st_mode & 07777);
      HoldTemporary(temp_path.c_str());
      return std::make_unique<FdSink>(fd);
    }
    if (errno != EEXIST) break;
  }
  reason = std::strerror(errno);
  temp_path.clear();
  return nullptr;
}

FileStatus FileOutput::Replace(const std::string& from_path, const std::string& to_path,
                               std::string& reason) {
  // Links at either end stay; the files they lead to move.
  const std::string from = Resolved(from_path);
  const std::string to = Resolved(to_path);
  if (std::rename(from.c_str(), to.c_str()) == 0) {
    ReleaseTemporary(from_path.c_str());
    return FileStatus::kDone;
  }
  const int error = errno;
  struct stat info;
  // A folder cannot be moved over a file: say what it is.
  if (::lstat(from.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    reason = std::strerror(EISDIR);
    return FileStatus::kFailed;
  }
  reason = std::strerror(error);
  return error == ENOENT && ::lstat(from.c_str(), &info) != 0 ? FileStatus::kMissing : FileStatus::kFailed;
}

FileStatus FileOutput::Remove(const std::string& path, std::string& reason) {
  if (::unlink(path.c_str()) == 0) {
    ReleaseTemporary(path.c_str());
    return FileStatus::kDone;
  }
  const int error = errno;
  if (error == ENOENT) ReleaseTemporary(path.c_str());
  reason = std::strerror(error);
  return error == ENOENT ? FileStatus::kMissing : FileStatus::kFailed;
}

bool WriteWholeFile(TextOutput& output, const std::string& path, std::string_view bytes,
                    std::string& reason) {
  std::string temp;
  std::unique_ptr<TextSink> sink = output.CreateBeside(path, temp, reason);
  if (!sink) return false;
  if (!sink->Write(bytes) || !sink->Finish()) {
    reason = sink->Reason();
    if (!temp.empty()) output.Remove(temp);
    return false;
  }
  if (temp.empty()) return true;  // a device, written in place
  if (!output.Replace(temp, path, reason)) {
    output.Remove(temp);
    return false;
  }
  output.SyncFolderOf(path);
  return true;
}

void FileOutput::SyncFolderOf(const std::string& path) {
  const int fd = ::open(FolderOf(Resolved(path)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace tessary
