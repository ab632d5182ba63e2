#include "simulation/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tessary {
namespace {

// Every share of every job runs exactly once, share 0 on the caller's
// thread, the others on threads apart from it, as jobs of more and fewer
// shares follow one another on the same pool.
TEST(WorkerPool, RunsEveryShareOnceJobAfterJob) {
  WorkerPool pool;
  for (int round = 0; round < 50; ++round)
    for (unsigned shares : {1u, 2u, 7u, 16u, 3u}) {
      std::vector<std::atomic<int>> runs(shares);
      std::vector<std::thread::id> on(shares);
      pool.Run(shares, [&](unsigned share) {
        ++runs[share];
        on[share] = std::this_thread::get_id();
      });
      for (unsigned share = 0; share < shares; ++share) ASSERT_EQ(runs[share], 1) << shares << " " << share;
      EXPECT_EQ(on[0], std::this_thread::get_id());
      for (unsigned share = 1; share < shares; ++share) EXPECT_NE(on[share], on[0]);
    }
}

// A share that throws: the job still waits for the others, the caller gets
// the exception, and the pool takes the next job.
TEST(WorkerPool, RethrowsWhatAShareThrewOnceAllAreDone) {
  WorkerPool pool;
  for (unsigned thrower : {0u, 3u}) {
    std::atomic<int> finished{0};
    EXPECT_THROW(pool.Run(6,
                          [&](unsigned share) {
                            if (share == thrower) throw std::runtime_error("share failed");
                            std::this_thread::sleep_for(std::chrono::milliseconds(5));
                            ++finished;
                          }),
                 std::runtime_error);
    EXPECT_EQ(finished, 5) << thrower;
  }
  std::atomic<int> runs{0};
  pool.Run(6, [&](unsigned) { ++runs; });
  EXPECT_EQ(runs, 6);
}

// A job started from within a job (on the caller's thread and on the
// pool's) or beside one from another thread runs on threads of its own
// instead of waiting for the pool: every share runs, nothing hangs.
TEST(WorkerPool, JobsWithinAndBesideAJobStillRun) {
  WorkerPool pool;
  std::atomic<int> inner{0};
  pool.Run(4, [&](unsigned) { pool.Run(3, [&](unsigned) { ++inner; }); });
  EXPECT_EQ(inner, 12);

  std::atomic<int> total{0};
  auto job = [&] {
    for (int k = 0; k < 200; ++k) pool.Run(5, [&](unsigned) { ++total; });
  };
  std::thread other(job);
  job();
  other.join();
  EXPECT_EQ(total, 2 * 200 * 5);
}

}  // namespace
}  // namespace tessary
