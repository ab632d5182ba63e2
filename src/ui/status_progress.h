#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "platform/messages.h"

namespace tessary {

// Long work's progress as status text, for a job on a worker thread: the
// text of a report goes to publish, at most once per interval of work (and
// always at the last step), since a report may come every few
// microseconds and the status bar shows one every 100 ms. A stop is
// requested through the flag.
class StatusProgress final : public Progress {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kInterval{10};

  StatusProgress(std::function<void(const std::string&)> publish, const std::atomic<bool>& stop,
                 Clock::duration interval = kInterval);

  // Each published report's step and total as well, for a progress bar.
  void SetFractionSink(std::function<void(long long begun, long long total)> fraction) {
    fraction_ = std::move(fraction);
  }

  // Where a stage's name goes, shown over the status text while it runs.
  void SetStageSink(std::function<void(const std::string&)> stage) { stage_ = std::move(stage); }
  // A stage with no status text of its own begins: its name is shown, and
  // its reports go to the fraction sink only, the status text staying as it
  // is, until EndStage.
  void BeginStage(const std::string& name) {
    text_shown_ = false;
    if (stage_) stage_(name);
  }
  void EndStage() { text_shown_ = true; }

  void Report(long long begun, long long total) override;
  bool StopRequested() const override { return stop_.load(std::memory_order_relaxed); }

 private:
  std::function<void(const std::string&)> publish_;
  std::function<void(long long, long long)> fraction_;
  std::function<void(const std::string&)> stage_;
  const std::atomic<bool>& stop_;
  Clock::duration interval_;
  Clock::time_point last_publish_;
  bool published_ = false;
  bool text_shown_ = true;
};

}  // namespace tessary
