#include "ui/status_progress.h"

#include "heightmap/compensation.h"

namespace tessary {

StatusProgress::StatusProgress(std::string& status_text, EventPass& events, Clock::duration interval)
    : status_text_(status_text), events_(events), interval_(interval), last_pass_(Clock::now()) {}

void StatusProgress::Report(long long begun, long long total) {
  if (begun < total && Clock::now() - last_pass_ < interval_) return;
  status_text_ = ProgressText(begun, total);
  events_.Run();
  // Measured after the pass, so the interval is one of work, however long
  // the user kept the pass busy.
  last_pass_ = Clock::now();
}

}  // namespace tessary
