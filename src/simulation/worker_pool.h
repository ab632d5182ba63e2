#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tessary {

// Threads kept waiting between jobs, so that a job split into shares does
// not pay for starting threads each time: a sweep starts several such jobs
// for every batch of moves, each over in a few milliseconds.
class WorkerPool {
 public:
  // The one pool the simulation shares. A child forked (without exec)
  // after it started has none of its threads: such a child must not use it.
  static WorkerPool& Shared();

  WorkerPool() = default;
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // fn(share) for every share in [0, shares), share 0 on the caller's
  // thread; returns once all are done, rethrowing the first exception any
  // share threw. While the pool is busy with another caller's job, the
  // shares get threads of their own instead.
  void Run(unsigned shares, const std::function<void(unsigned)>& fn);

 private:
  void Serve(unsigned index);
  void RunOnOwnThreads(unsigned shares, const std::function<void(unsigned)>& fn);

  std::atomic<bool> busy_{false};  // while a caller's job runs
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> workers_;
  const std::function<void(unsigned)>* job_ = nullptr;
  unsigned shares_ = 0;
  unsigned pending_ = 0;
  std::uint64_t generation_ = 0;
  bool closing_ = false;
  std::exception_ptr failure_;
};

}  // namespace tessary
