#include "ui/job_runner.h"

#include <QThread>
#include <condition_variable>
#include <mutex>

#include "model/message_catalogue.h"
#include "ui/status_progress.h"

namespace tessary {

// What the worker and the window thread share while a message is shown.
struct JobRunner::Shared {
  std::mutex mutex;
  std::condition_variable answered;
  bool abandoned = false;  // the runner is going away: show nothing more
};

// The job's message sink: hands each message to the window thread and
// waits until it has been dismissed there.
class JobRunner::WindowMessages final : public MessageSink {
 public:
  explicit WindowMessages(JobRunner& runner) : runner_(runner), shared_(runner.shared_) {}

  void Show(const Message& message) override {
    auto done = std::make_shared<bool>(false);
    std::unique_lock lock(shared_->mutex);
    if (shared_->abandoned) return;
    QMetaObject::invokeMethod(
        &runner_,
        [sink = &runner_.messages_, shared = shared_, done, message] {
          sink->Show(message);
          const std::lock_guard answer(shared->mutex);
          *done = true;
          shared->answered.notify_all();
        },
        Qt::QueuedConnection);
    shared_->answered.wait(lock, [&] { return *done || shared_->abandoned; });
  }

 private:
  JobRunner& runner_;
  std::shared_ptr<Shared> shared_;
};

JobRunner::JobRunner(MessageSink& messages) : messages_(messages), shared_(std::make_shared<Shared>()) {}

JobRunner::~JobRunner() { Abandon(); }

void JobRunner::Abandon() {
  if (!thread_) return;
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->abandoned = true;
  }
  shared_->answered.notify_all();
  stop_ = true;
  thread_->wait();
  delete thread_;
  thread_ = nullptr;
  then_ = nullptr;
  running_ = false;
}

void JobRunner::Start(Work work, Then then) {
  if (running_) return;
  running_ = true;
  stop_ = false;
  completed_ = false;
  shared_->abandoned = false;
  then_ = std::move(then);
  thread_ = QThread::create([this, work = std::move(work)] {
    WindowMessages messages(*this);
    StatusProgress progress(
        [this](const std::string& text) { emit Progressed(QString::fromStdString(text)); }, stop_);
    progress.SetFractionSink([this](long long begun, long long total) { emit Fraction(begun, total); });
    progress.SetStageSink([this](const std::string& name) { emit Staged(QString::fromStdString(name)); });
    completed_ = RunReportingErrors(messages, [&] { return work(messages, progress); });
  });
  thread_->setObjectName(QStringLiteral("job"));
  // Queued: finished comes from the worker. A job abandoned meanwhile has
  // been dealt with already.
  connect(thread_, &QThread::finished, this, [this, serial = ++serial_] {
    if (serial == serial_ && thread_) OnThreadDone();
  });
  thread_->start();
}

void JobRunner::RequestStop() {
  if (thread_) stop_ = true;
}

void JobRunner::OnThreadDone() {
  thread_->wait();
  delete thread_;
  thread_ = nullptr;
  if (Then then = std::move(then_)) then(completed_);
  running_ = false;
  emit Finished();
}

}  // namespace tessary
