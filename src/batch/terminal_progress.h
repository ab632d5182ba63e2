#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/messages.h"

namespace tessary {

// Compensation's progress text on one line of a terminal, updated in place
// about ten times a second and cleared at the end; or, given a stage's
// name, that name and the share done ("Simulating the cut: 45%"). Prints
// nothing when the stream is not a terminal.
class TerminalProgress final : public Progress {
 public:
  explicit TerminalProgress(std::FILE* stream, std::string stage = {});
  void Report(long long begun, long long total) override;

 private:
  std::FILE* stream_;
  std::string stage_;
  bool terminal_;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace tessary
