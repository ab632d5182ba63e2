#pragma once

#include <algorithm>

#include "simulation/worker_pool.h"

namespace tessary {

// fn(share, first, last) for shares of [0, count) in order, each on a
// thread of the shared pool (the first on the caller's); returns once all
// are done.
template <class Count, class Fn>
void ParallelChunks(unsigned shares, Count count, const Fn& fn) {
  shares = std::max(1u, shares);
  if (count < static_cast<Count>(shares)) shares = static_cast<unsigned>(std::max<Count>(count, 1));
  auto bounds = [&](unsigned share) { return static_cast<Count>(static_cast<long long>(count) * share / shares); };
  WorkerPool::Shared().Run(shares, [&](unsigned share) { fn(share, bounds(share), bounds(share + 1)); });
}

}  // namespace tessary
