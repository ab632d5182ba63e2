#include "heightmap/roughing_floors.h"

#include <algorithm>

#include "heightmap/apply_filters.h"
#include "heightmap/relief_links.h"
#include "model/working_state.h"
#include "platform/messages.h"

namespace tessary {
namespace {

// Passes messages on, and remembers that there was one: compensation shows
// one only when it cannot do its work.
class Watched final : public MessageSink {
 public:
  explicit Watched(MessageSink& to) : to_(to) {}
  void Show(const Message& message) override {
    shown = true;
    to_.Show(message);
  }
  bool shown = false;

 private:
  MessageSink& to_;
};

}  // namespace

bool RoughingFloors(const WorkingState& state, const std::vector<float>& relief, const Cutter& cutter,
                    float depth, float bottom, float allowance, MessageSink& messages, Progress& progress,
                    Grid<Vertex>& floors) {
  if (relief.size() != state.Vmap.Size()) return false;
  WorkingState work;
  work.Vmap = state.Vmap;
  work.GridNX = state.GridNX;
  work.GridNY = state.GridNY;
  work.StepX = state.StepX;
  work.StepY = state.StepY;
  Vertex* v = work.Vmap.Data();
  for (std::size_t k = 0; k < relief.size(); ++k) v[k].z = relief[k];
  const Grid<Vertex> heights = work.Vmap;  // the relief, as ratios
  Watched watched(messages);
  if (!CompensateHeights(work, cutter, depth, watched, progress) || watched.shown) return false;
  floors = std::move(work.Vmap);
  // Each point also no lower than the straight moves to its neighbours
  // need: a move between two points each at least that high stays clear of
  // the relief all the way.
  const ReliefLinks links(heights, cutter, depth, bottom);
  const int nx = floors.MaxI(), ny = floors.MaxJ();
  for (int i = 0; i <= nx; ++i) {
    for (int j = 0; j <= ny; ++j) {
      Vertex& f = floors(i, j);
      float floor = static_cast<float>(static_cast<double>(depth) * f.z + static_cast<double>(bottom));
      auto reach = [&](int a, int b) {
        if (a < 0 || b < 0 || a > nx || b > ny) return;
        const Vertex& to = heights(a, b);
        floor = std::max(floor, links.SafeHeight(f.x, f.y, to.x, to.y));
      };
      reach(i - 1, j);
      reach(i + 1, j);
      reach(i, j - 1);
      reach(i, j + 1);
      f.z = floor + allowance;
    }
  }
  return true;
}

}  // namespace tessary
