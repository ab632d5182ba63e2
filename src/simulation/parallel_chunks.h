#pragma once

#include <algorithm>
#include <thread>
#include <vector>

namespace tessary {

// fn(share, first, last) for shares of [0, count) in order, each on a
// thread of its own (the first on the caller's); returns once all are done.
template <class Count, class Fn>
void ParallelChunks(unsigned shares, Count count, const Fn& fn) {
  shares = std::max(1u, shares);
  if (count < static_cast<Count>(shares)) shares = static_cast<unsigned>(std::max<Count>(count, 1));
  auto bounds = [&](unsigned share) { return static_cast<Count>(static_cast<long long>(count) * share / shares); };
  std::vector<std::jthread> pool;
  for (unsigned share = 1; share < shares; ++share)
    pool.emplace_back([&, share] { fn(share, bounds(share), bounds(share + 1)); });
  fn(0u, Count{0}, bounds(1));
}

}  // namespace tessary
