#pragma once

#include <chrono>
#include <cstdio>

#include "platform/messages.h"

namespace tessary {

// Compensation's progress text on one line of a terminal, updated in place
// about ten times a second and cleared at the end. Prints nothing when the
// stream is not a terminal.
class TerminalProgress final : public Progress {
 public:
  explicit TerminalProgress(std::FILE* stream);
  void Report(long long begun, long long total) override;

 private:
  std::FILE* stream_;
  bool terminal_;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace tessary
