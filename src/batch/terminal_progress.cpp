/*
 * Redraws a single terminal line in place, dropping updates that follow the last drawn one too
 * closely.
 */
#include "batch/terminal_progress.h"

#include <unistd.h>

#include <utility>

#include "heightmap/compensation.h"

namespace tessary {

TerminalProgress::TerminalProgress(std::FILE* stream, std::string stage)
    : stream_(stream), stage_(std::move(stage)), terminal_(::isatty(::fileno(stream)) == 1) {}

void TerminalProgress::Report(long long begun, long long total) {
  if (!terminal_) return;
  // Tested before the time limit, so the final clearing is not dropped; a total of 0 also ends
  // here, before the division below.
  if (begun >= total) {
    std::fputs("\r\033[K", stream_);  // the job is done: clear the line
    std::fflush(stream_);
    return;
  }
  auto now = std::chrono::steady_clock::now();
  if (now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  if (stage_.empty())
    std::fprintf(stream_, "\r%s\033[K", ProgressText(begun, total).c_str());
  else
    std::fprintf(stream_, "\r%s: %lld%%\033[K", stage_.c_str(), begun * 100 / total);
  // Without a newline the text could stay in the stream's buffer.
  std::fflush(stream_);
}

}  // namespace tessary
