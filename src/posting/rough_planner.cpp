#include "posting/rough_planner.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tessary {
namespace {

// Writes feeds, naming Z only when it changes.
class Feeds {
 public:
  explicit Feeds(ToolpathSink& sink) : sink_(sink) {}

  void Rapid(std::uint8_t words, float x, float y, float z) {
    sink_.Add(Move{Move::kRapid, words, x, y, z});
    fresh_ = true;
    x_ = x;
    y_ = y;
    z_ = z;
  }
  void Feed(std::uint8_t axes, float x, float y, float z) {
    std::uint8_t words = axes;
    if (fresh_ || z != z_) words |= kWordZ;
    sink_.Add(Move{Move::kFeed, words, x, y, z});
    fresh_ = false;
    x_ = x;
    y_ = y;
    z_ = z;
  }
  // Straight up (or down) where the tool is.
  void Rise(float z) { Rapid(kWordZ, x_, y_, z); }
  float Z() const { return z_; }

 private:
  ToolpathSink& sink_;
  bool fresh_ = true;
  float x_ = 0, y_ = 0, z_ = 0;
};

}  // namespace

long long RoughingLayers(float top, float lowest_floor, float step_down) {
  if (!(lowest_floor < top) || !(step_down > 0)) return 0;
  const double layers = std::ceil((static_cast<double>(top) - lowest_floor) / step_down);
  return layers > static_cast<double>(kMostRoughingLayers) ? kMostRoughingLayers + 1
                                                           : static_cast<long long>(layers);
}

void PlanRoughing(const Grid<Vertex>& floors, const RoughingPlan& plan, ToolpathSink& sink) {
  if (floors.Empty()) return;
  const int nx = floors.MaxI(), ny = floors.MaxJ();
  // Line n is grid row (or column) lines[n]; a line's points run along the
  // other index, 0 ... last_point.
  const int last_line = plan.along_y ? nx : ny;
  const int last_point = plan.along_y ? ny : nx;
  const int step = std::max(1, plan.line_step);
  std::vector<int> lines;
  for (int l = 0; l < last_line; l += step) lines.push_back(l);
  lines.push_back(last_line);
  auto at = [&](int line, int point) -> const Vertex& {
    return plan.along_y ? floors(line, point) : floors(point, line);
  };
  const std::uint8_t axis = plan.along_y ? kWordY : kWordX;

  float lowest = plan.top;
  for (std::size_t k = 0; k < floors.Size(); ++k) lowest = std::min(lowest, floors.Data()[k].z);
  if (RoughingLayers(plan.top, lowest, plan.step_down) > kMostRoughingLayers) return;

  Feeds out(sink);
  bool started = false;
  float above = plan.top;  // the layer before
  while (lowest < above) {
    float layer = std::max(above - plan.step_down, lowest);
    if (!(layer < above)) layer = lowest;  // a step-down lost in the rounding of a large height
    // The run before in this layer: its line and the point it ended on.
    int end_line = -2, end_point = -1;
    for (int n = 0; n < static_cast<int>(lines.size()); ++n) {
      const int line = lines[static_cast<std::size_t>(n)];
      const bool back = n % 2 == 1;
      int k = 0;
      while (k <= last_point) {
        const int p = back ? last_point - k : k;
        if (!(at(line, p).z < above)) {
          ++k;
          continue;
        }
        // A run from point p on.
        const Vertex& start = at(line, p);
        const float start_z = std::max(layer, start.z);
        if (started && end_line == n - 1 && end_point == p) {
          // Over from the end of the run before, clear of every floor
          // between the two lines.
          const int from = lines[static_cast<std::size_t>(n - 1)];
          float link = std::max(out.Z(), start_z);
          for (int l = from; l <= line; ++l) link = std::max(link, at(l, p).z);
          link = std::min(link, plan.clearance);
          const Vertex& end = at(from, p);
          if (link != out.Z()) out.Feed(0, end.x, end.y, link);
          out.Feed(kWordX | kWordY, start.x, start.y, link);
        } else {
          if (started)
            out.Rise(plan.clearance);
          else
            out.Rapid(kWordZ, start.x, start.y, plan.clearance);  // the job's first rise
          out.Rapid(kWordX | kWordY, start.x, start.y, plan.clearance);
        }
        started = true;
        out.Feed(axis, start.x, start.y, start_z);
        int last = p;
        for (++k; k <= last_point; ++k) {
          const int q = back ? last_point - k : k;
          const Vertex& v = at(line, q);
          if (!(v.z < above)) break;
          out.Feed(axis, v.x, v.y, std::max(layer, v.z));
          last = q;
        }
        end_line = n;
        end_point = last;
      }
    }
    above = layer;
  }
  if (started) {
    // Up to the clearance at the end, where the finishing job begins.
    out.Rise(plan.clearance);
  }
}

}  // namespace tessary
