/*
 * Splits a job into numbered shares and runs them on threads that outlive it. Run publishes the
 * job under mutex_ and raises generation_; the Serve loops wake, take their shares and count
 * pending_ down, and Run returns once it reaches zero. busy_ admits one job at a time to these
 * members, so an overlapping one goes to RunOnOwnThreads.
 */
#include "simulation/worker_pool.h"

#include <utility>

namespace tessary {

WorkerPool& WorkerPool::Shared() {
  static WorkerPool pool;
  return pool;
}

WorkerPool::~WorkerPool() {
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::Run(unsigned shares, const std::function<void(unsigned)>& fn) {
  if (shares <= 1) {
    if (shares == 1) fn(0);
    return;
  }
  // A job started from within a job, or beside one, runs on threads of
  // its own.
  if (busy_.exchange(true, std::memory_order_acquire)) return RunOnOwnThreads(shares, fn);
  // Clears busy_ on every way out, the rethrow included; otherwise all later jobs would be shut
  // out of the pool.
  struct Free {
    std::atomic<bool>& busy;
    ~Free() { busy.store(false, std::memory_order_release); }
  } release{busy_};
  {
    const std::lock_guard lock(mutex_);
    // Worker k takes share k + 1; more are started when a job has more
    // shares than there are workers.
    while (workers_.size() < shares - 1) {
      const unsigned index = static_cast<unsigned>(workers_.size());
      // The new worker blocks on mutex_ until the job is published, then finds generation_ past
      // its own zero and joins in at once.
      workers_.emplace_back([this, index] { Serve(index); });
    }
    job_ = &fn;
    shares_ = shares;
    pending_ = shares - 1;
    failure_ = nullptr;
    ++generation_;
  }
  wake_.notify_all();
  std::exception_ptr mine;
  try {
    // An exception here is held back: the workers still call fn through job_, so Run may not leave
    // before pending_ is zero.
    fn(0);
  } catch (...) {
    mine = std::current_exception();
  }
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return pending_ == 0; });
  job_ = nullptr;
  if (!mine) mine = std::exchange(failure_, nullptr);
  lock.unlock();
  if (mine) std::rethrow_exception(mine);
}

void WorkerPool::Serve(unsigned index) {
  std::uint64_t seen = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return closing_ || generation_ != seen; });
    if (closing_) return;
    seen = generation_;
    // With shares_ at 3, workers 0 and 1 run shares 1 and 2, and worker 2 waits again without
    // touching pending_, which never counted it.
    if (index + 1 >= shares_) continue;  // not needed this time
    const std::function<void(unsigned)>& fn = *job_;
    lock.unlock();
    std::exception_ptr failure;
    try {
      fn(index + 1);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (failure && !failure_) failure_ = failure;
    if (--pending_ == 0) done_.notify_one();
  }
}

void WorkerPool::RunOnOwnThreads(unsigned shares, const std::function<void(unsigned)>& fn) {
  std::vector<std::exception_ptr> failures(shares);
  {
    // The threads join at the end of this block, so failures is complete when read; each share
    // writes only its own slot, hence no lock.
    std::vector<std::jthread> threads;
    for (unsigned share = 1; share < shares; ++share)
      threads.emplace_back([&, share] {
        try {
          fn(share);
        } catch (...) {
          failures[share] = std::current_exception();
        }
      });
    try {
      fn(0);
    } catch (...) {
      failures[0] = std::current_exception();
    }
  }
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

}  // namespace tessary
