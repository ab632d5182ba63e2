#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/text_output.h"

namespace tessary {
namespace {

class FdSink final : public TextSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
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
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) return Fail();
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
  std::string reason_;
};

std::string RandomSuffix() {
  static std::atomic<unsigned> counter{0};
  std::random_device device;
  char text[32];
  std::snprintf(text, sizeof text, "%08x%04x", device(), counter++ & 0xffffu);
  return text;
}

}  // namespace

std::unique_ptr<TextSink> FileOutput::CreateBeside(const std::string& target, std::string& temp_path,
                                                   std::string& reason) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path = target + ".tmp-" + RandomSuffix();
    int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return std::make_unique<FdSink>(fd);
    if (errno != EEXIST) break;
  }
  reason = std::strerror(errno);
  temp_path.clear();
  return nullptr;
}

FileStatus FileOutput::Replace(const std::string& from, const std::string& to, std::string& reason) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return FileStatus::kDone;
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
  if (::unlink(path.c_str()) == 0) return FileStatus::kDone;
  reason = std::strerror(errno);
  return errno == ENOENT ? FileStatus::kMissing : FileStatus::kFailed;
}

void FileOutput::SyncFolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace tessary
