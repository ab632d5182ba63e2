#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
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

#ifdef NAME_MAX
constexpr std::size_t kMaxNameBytes = NAME_MAX;
#else
constexpr std::size_t kMaxNameBytes = 255;
#endif

std::string RandomSuffix() {
  static std::atomic<unsigned> counter{0};
  std::random_device device;
  char text[32];
  std::snprintf(text, sizeof text, "%08x%04x", device(), counter++ & 0xffffu);
  return text;
}

// A name for a temporary beside `target`: TARGET.tmp-RANDOM, with the
// target's name cut short (at a character's start) where the whole would
// pass the longest name a folder entry may have, so that a target of any
// name the file system takes gets its temporary.
std::string TempName(const std::string& target) {
  const std::string suffix = ".tmp-" + RandomSuffix();
  const std::size_t slash = target.rfind('/');
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t most = kMaxNameBytes - suffix.size();
  std::size_t end = target.size();
  if (end - name_start > most) {
    end = name_start + most;
    while (end > name_start && (static_cast<unsigned char>(target[end]) & 0xc0u) == 0x80u) --end;
  }
  return target.substr(0, end) + suffix;
}

}  // namespace

std::unique_ptr<TextSink> FileOutput::CreateBeside(const std::string& target, std::string& temp_path,
                                                   std::string& reason) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path = TempName(target);
    int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return std::make_unique<FdSink>(fd);
    if (errno != EEXIST) break;
  }
  reason = std::strerror(errno);
  temp_path.clear();
  return nullptr;
}

bool FileOutput::Replace(const std::string& from, const std::string& to, std::string& reason) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  reason = std::strerror(errno);
  return false;
}

void FileOutput::Remove(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace tessary
