#include "batch/terminal_progress.h"

#include <unistd.h>

#include "heightmap/compensation.h"

namespace tessary {

TerminalProgress::TerminalProgress(std::FILE* stream)
    : stream_(stream), terminal_(::isatty(::fileno(stream)) == 1) {}

void TerminalProgress::Report(long long begun, long long total) {
  if (!terminal_) return;
  if (begun >= total) {
    std::fputs("\r\033[K", stream_);  // the job is done: clear the line
    std::fflush(stream_);
    return;
  }
  auto now = std::chrono::steady_clock::now();
  if (now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  std::fprintf(stream_, "\r%s\033[K", ProgressText(begun, total).c_str());
  std::fflush(stream_);
}

}  // namespace tessary
