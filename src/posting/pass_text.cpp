#include "posting/pass_text.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "platform/messages.h"
#include "posting/gcode_writer.h"
#include "posting/line_file_writer.h"
#include "posting/simplify.h"

namespace tessary {
namespace {

// The text of a run of passes, in both files.
struct Block {
  TextBlock toolpath, lines;
};

// Both writers as one sink the planner calls without a virtual call; each
// coordinate is formatted once for both.
template <class Out>
struct BothWriters {
  GcodeWriter<Out> gcode;
  LineFileWriter<Out> lines;
  MoveText text;
  BothWriters(Out& toolpath, Out& line_file, const GcodeDialect* dialect)
      : gcode(toolpath, dialect), lines(line_file) {}
  void Add(const Move& move) {
    text.Set(move);
    gcode.Write(move, text);
    lines.Write(move, text);
  }
};

// Plans passes first ... end - 1 into writers new to them, through the
// simplification when there is one. Every pass begins afresh, so writers
// new to a block give the bytes the same writers would give going through
// the whole job; only the feed in effect carries over, and that is known:
// a pass of two points or more leaves the cutting feed in effect, one of a
// single point its plunge feed.
template <class Out>
void PlanPasses(const PassPlanner& planner, int first, int end, Out& toolpath, Out& line_file,
                const PassStyle& style) {
  BothWriters<Out> writers(toolpath, line_file, style.dialect);
  if (style.dialect != nullptr && first > 0)
    writers.gcode.AssumeFeed(planner.PointsInPass(first - 1) >= 2 ? style.dialect->cutting_feed
                                                                   : style.dialect->plunge_feed);
  if (style.tolerance > 0) {
    Simplifier<BothWriters<Out>> simplifier(writers, style.tolerance);
    for (int pass = first; pass < end; ++pass) planner.Plan(pass, simplifier);
    simplifier.Finish();
  } else {
    for (int pass = first; pass < end; ++pass) planner.Plan(pass, writers);
  }
}

void FormatBlock(const PassPlanner& planner, int first, int end, Block& block, const PassStyle& style) {
  block.toolpath.Clear();
  block.lines.Clear();
  PlanPasses(planner, first, end, block.toolpath, block.lines, style);
}

int UsableCpus() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

// Formatting is faster than writing: a few workers keep the writing
// thread busy.
constexpr int kMostThreads = 4;
constexpr long long kPointsForThreads = 20000;  // smaller jobs are done before a thread starts
constexpr int kPointsPerBlock = 4096;           // about 300 KB of text

// Writes the blocks of passes in order. With workers the blocks go round a
// ring of slots, three for each worker: a worker takes the next block once
// its slot is free and fills it, and this thread writes the filled slots in
// order, filling one itself whenever it would otherwise wait. The memory
// held is the ring's, whatever the size of the job.
class Writer {
 public:
  Writer(const PassPlanner& planner, PendingFile& toolpath, PendingFile& lines, const Progress& progress,
         int passes_per_block, const PassStyle& style)
      : planner_(planner),
        style_(style),
        toolpath_(toolpath),
        lines_(lines),
        progress_(progress),
        per_block_(passes_per_block),
        blocks_((planner.PassCount() - 1) / passes_per_block + 1) {}

  // Formats straight into the files' buffers.
  PassTextResult OnThisThread() {
    for (int b = 0; b < blocks_; ++b) {
      if (progress_.StopRequested()) return PassTextResult::kStopped;
      PlanPasses(planner_, b * per_block_, EndOf(b), toolpath_, lines_, style_);
      if (toolpath_.Failed() || lines_.Failed()) return PassTextResult::kFailed;
    }
    return PassTextResult::kWritten;
  }

  PassTextResult WithWorkers(int threads) {
    slots_ = std::vector<Slot>(static_cast<std::size_t>(3 * threads));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) workers.emplace_back([this] { Work(); });
    PassTextResult result = PassTextResult::kWritten;
    for (int b = 0; b < blocks_; ++b) {
      if (progress_.StopRequested()) {
        result = PassTextResult::kStopped;
        break;
      }
      Slot& slot = SlotOf(b);
      {
        // Rather than wait for block b, this thread formats the next block
        // no worker has taken, if its slot is free (block b's is: every
        // block before it has been written).
        std::unique_lock lock(mutex_);
        while (!(slot.block == b && slot.ready)) {
          if (FormatNextFree(lock)) continue;
          changed_.wait(lock);
        }
      }
      const bool put = Put(slot.text);
      {
        std::lock_guard lock(mutex_);
        slot.block = kFree;
        slot.ready = false;
      }
      changed_.notify_all();
      if (!put) {
        result = PassTextResult::kFailed;
        break;
      }
    }
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers) worker.join();
    return result;
  }

 private:
  static constexpr int kFree = -1;
  struct alignas(64) Slot {  // one cache line or more each: workers fill them side by side
    Block text;
    int block = kFree;  // the block it holds or is being filled with
    bool ready = false;
  };

  Slot& SlotOf(int block) { return slots_[static_cast<std::size_t>(block) % slots_.size()]; }

  int EndOf(int b) const {
    return static_cast<int>(std::min<long long>(planner_.PassCount(), (b + 1LL) * per_block_));
  }

  void Format(int b, Block& block) const { FormatBlock(planner_, b * per_block_, EndOf(b), block, style_); }

  bool Put(const Block& block) {
    toolpath_.Append(block.toolpath.Text());
    lines_.Append(block.lines.Text());
    return !toolpath_.Failed() && !lines_.Failed();
  }

  // Takes the next block once its slot is free, fills it, and again.
  void Work() {
    for (;;) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return quit_ || next_ >= blocks_ || SlotOf(next_).block == kFree; });
      if (quit_ || !FormatNextFree(lock)) return;
      lock.unlock();
      changed_.notify_all();
    }
  }

  // With the lock held: when the next block's slot is free, claims the
  // block, formats it with the lock let go, and marks it ready. False when
  // there is no such block.
  bool FormatNextFree(std::unique_lock<std::mutex>& lock) {
    if (next_ >= blocks_ || SlotOf(next_).block != kFree) return false;
    const int k = next_++;
    Slot& slot = SlotOf(k);
    slot.block = k;
    lock.unlock();
    Format(k, slot.text);
    lock.lock();
    slot.ready = true;
    return true;
  }

  const PassPlanner& planner_;
  const PassStyle style_;
  PendingFile& toolpath_;
  PendingFile& lines_;
  const Progress& progress_;
  const int per_block_;
  const int blocks_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;
  int next_ = 0;
  bool quit_ = false;
};

}  // namespace

PassTextResult WritePassText(const PassPlanner& planner, PendingFile& toolpath, PendingFile& lines,
                             const Progress& progress, TextWorkers workers, const PassStyle& style) {
  if (planner.PassCount() == 0) return PassTextResult::kWritten;
  const int points = std::max(1, planner.PointsInPass(0));
  int per_block =
      workers.passes_per_block > 0 ? workers.passes_per_block : std::max(1, kPointsPerBlock / points);
  int threads = workers.threads;
  // Linked passes carry the feed, the mode and the line file's start point
  // from one pass to the next: one block, on this thread.
  if (planner.Linked()) {
    per_block = planner.PassCount();
    threads = 0;
  }
  if (threads < 0) {
    const long long total = static_cast<long long>(points) * planner.PassCount();
    threads = total < kPointsForThreads ? 0 : std::min(UsableCpus() - 1, kMostThreads);
  }
  Writer writer(planner, toolpath, lines, progress, per_block, style);
  return threads == 0 ? writer.OnThisThread() : writer.WithWorkers(threads);
}

}  // namespace tessary
