#pragma once

#include <chrono>
#include <string>

#include "platform/messages.h"

namespace tessary {

// Long work's progress in the status line, with the window kept alive: the
// progress text goes into the status text and pending window events run,
// but at most once per interval of work (and at the last step), since a
// pass costs about a microsecond even with nothing pending, more than a
// step of a fast kernel.
class StatusProgress final : public Progress {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kInterval{10};

  StatusProgress(std::string& status_text, EventPass& events, Clock::duration interval = kInterval);

  void Report(long long begun, long long total) override;

 private:
  std::string& status_text_;
  EventPass& events_;
  Clock::duration interval_;
  Clock::time_point last_pass_;
};

}  // namespace tessary
