/*
 * Thins progress reports by the steady clock before they reach the two sinks.
 */
#include "ui/status_progress.h"

#include "heightmap/compensation.h"

namespace tessary {

StatusProgress::StatusProgress(std::function<void(const std::string&)> publish, const std::atomic<bool>& stop,
                               Clock::duration interval)
    : publish_(std::move(publish)), stop_(stop), interval_(interval) {}

void StatusProgress::Report(long long begun, long long total) {
  const Clock::time_point now = Clock::now();
  // The first report passes whatever the clock says, since last_publish_ holds no real time until
  // one is published.
  if (published_ && begun < total && now - last_publish_ < interval_) return;
  published_ = true;
  last_publish_ = now;
  if (text_shown_) publish_(ProgressText(begun, total));
  if (fraction_) fraction_(begun, total);
}

}  // namespace tessary
