#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "platform/messages.h"

class QThread;

namespace tessary {

// Runs a window's long jobs, one at a time, on a worker thread, while the
// window thread stays in its event loop. A job gets
// - a message sink: each message is shown by the window thread through the
//   window's own sink, and the job waits until it has been dismissed;
// - a progress: its reports come to the window thread as Progressed
//   signals carrying the status text, and it tells the job when a stop has
//   been requested.
// Whatever else the job works on is its own until it has ended: the window
// leaves it alone while Running().
class JobRunner final : public QObject {
  Q_OBJECT

 public:
  // The job, on the worker thread: true when the window's follow-up should
  // run, false when it was refused or stopped (its message shown).
  using Work = std::function<bool(MessageSink& messages, Progress& progress)>;
  // The follow-up, on the window thread once the job has ended: completed
  // is what the job returned, false when it ended with an exception.
  using Then = std::function<void(bool completed)>;

  // messages is used on the window thread only.
  explicit JobRunner(MessageSink& messages);
  ~JobRunner() override;  // abandons a running job

  // Starts work; does nothing while a job runs.
  void Start(Work work, Then then = nullptr);
  // True from Start until the follow-up has run.
  bool Running() const { return running_; }
  // Asks the running job to stop (its progress reports StopRequested());
  // nothing when no job runs.
  void RequestStop();
  // Tells a running job to stop and waits for it, here and now: the
  // messages it shows from then on are dropped and its follow-up does not
  // run. For a window going away.
  void Abandon();

 signals:
  void Progressed(const QString& status_text);
  // The same report as a step of a total, for a progress bar.
  void Fraction(qint64 begun, qint64 total);
  // The name of a stage that has no status text of its own, as it begins.
  void Staged(const QString& name);
  // After the follow-up.
  void Finished();

 private:
  class WindowMessages;
  struct Shared;

  void OnThreadDone();

  MessageSink& messages_;
  std::shared_ptr<Shared> shared_;
  std::atomic<bool> stop_{false};
  bool running_ = false;
  bool completed_ = false;  // written by the worker, read once it has ended
  Then then_;
  QThread* thread_ = nullptr;
  unsigned serial_ = 0;  // of the latest job
};

}  // namespace tessary
