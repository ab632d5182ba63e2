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
  // The lines run 0 ... last, then back last ... 0 in the next layer, and
  // so on, each the other way from the one before it: each layer starts
  // where the one before ended. seq counts the lines run.
  long long seq = 0;
  bool back = true;
  // The run before: the sequence number and grid line of its line, and the
  // point it ended on.
  long long end_seq = -2;
  int end_line = -1, end_point = -1;
  float above = plan.top;  // the layer before
  for (long long layer_index = 0; lowest < above; ++layer_index) {
    float layer = std::max(above - plan.step_down, lowest);
    if (!(layer < above)) layer = lowest;  // a step-down lost in the rounding of a large height
    const int count = static_cast<int>(lines.size());
    for (int n = 0; n < count; ++n, ++seq) {
      const int line = lines[static_cast<std::size_t>(layer_index % 2 == 0 ? n : count - 1 - n)];
      back = !back;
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
        if (started && end_point == p && end_seq == seq - 1) {
          // On from the end of the run before (on the line before, or on
          // this line in the layer above), clear of every floor between.
          float link = std::max(out.Z(), start_z);
          for (int l = std::min(end_line, line); l <= std::max(end_line, line); ++l)
            link = std::max(link, at(l, p).z);
          link = std::min(link, plan.clearance);
          const Vertex& end = at(end_line, p);
          if (link != out.Z()) out.Feed(0, end.x, end.y, link);
          if (end_line != line) out.Feed(kWordX | kWordY, start.x, start.y, link);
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
        end_seq = seq;
        end_line = line;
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
